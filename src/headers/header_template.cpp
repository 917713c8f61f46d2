#include "headers/header_template.h"

#include <initializer_list>
#include <string_view>

#include "run/error_stop.h"

namespace morvelti {

namespace {

constexpr std::string_view kColourPrefix = "\x0B" "b";
constexpr std::string_view kCodeZ = "\x0B" "Z";
constexpr std::string_view kCode3 = "\x0B" "3";
constexpr std::string_view kCodeT = "\x0B" "T";
constexpr std::string_view kCodeP = "\x0B" "P";
constexpr std::string_view kCodeO = "\x0B" "O";
constexpr std::string_view kCodeI = "\x0B" "I";
constexpr std::string_view kCurrentFileArea = "  Current File Area: ";
constexpr std::string_view kTotalFiles = " Total Files in Area: ";
constexpr std::string_view kYouHave = " You have: ";
constexpr std::string_view kKbs = "Kb's ";
constexpr std::string_view kLimitToday = "Limit Available for Download Today";
constexpr std::string_view kLeft = "Left";
constexpr std::string_view kTimeRemaining = " Time Remaining: ";
constexpr std::string_view kCurrentTime = " Current Time: ";
constexpr std::string_view kCreditColourOne = "05";
constexpr std::string_view kCreditOne = "File area headers by MORVELTI";
constexpr std::string_view kCreditColourTwo = "08";
constexpr std::string_view kCreditTwo = "Made for EZYCOM bulletin-board systems";
constexpr std::string_view kLineEnd = "\r\n";

const std::string kSingleRule = "  " + std::string(76, '\xC4');
const std::string kDoubleRule = "  " + std::string(76, '\xCD');

// The header file's bytes, written line by line into one text: no line is
// composed apart and then copied into the file.
class HeaderComposer {
 public:
  explicit HeaderComposer(host::TextMemory* texts) : bytes_(texts) {}

  // A literal piece or a configuration value, taken where it stands.
  class Piece {
   public:
    Piece(std::string_view bytes) : bytes_(bytes) {}  // NOLINT
    Piece(const char* bytes) : bytes_(bytes) {}       // NOLINT
    Piece(const HeldText& text) : text_(&text) {}     // NOLINT
    std::size_t size() const { return text_ != nullptr ? text_->size() : bytes_.size(); }
    void AddTo(TextBuilder& builder) const {
      if (text_ != nullptr) {
        builder.Add(*text_);
      } else {
        builder.Add(bytes_);
      }
    }

   private:
    std::string_view bytes_;
    const HeldText* text_ = nullptr;
  };

  // One line of the file, from its pieces; an empty list is an empty line.
  // A line that would grow beyond the text limit stops the run with 5.
  void Line(std::initializer_list<Piece> pieces) {
    std::size_t length = 0;
    for (const Piece& piece : pieces) {
      if (piece.size() > kMaxTextLength - length) StopWithError(kIllegalFunctionCall);
      length += piece.size();
      piece.AddTo(bytes_);
    }
    bytes_.Add(kLineEnd);
  }

  HeldText Finish() { return bytes_.Finish(); }

 private:
  TextBuilder bytes_;
};

}  // namespace

HeaderTemplate ComposeHeaderTemplate(const ConfigRecord& c, host::TextMemory* texts) {
  auto v = [&c](int n) -> const HeldText& { return c.value(n); };
  const std::string_view p = kColourPrefix;
  const std::string_view single_rule = kSingleRule;
  const std::string_view double_rule = kDoubleRule;
  HeaderComposer h(texts);
  h.Line({p, v(3), single_rule});  // H1
  h.Line({" ", p, v(4), "  ", v(2)});  // H2
  h.Line({});
  h.Line({" ", p, v(5), kCurrentFileArea, p, v(6), kCodeZ});  // H3
  h.Line({});
  h.Line({p, v(7), single_rule});  // H4
  h.Line({});
  h.Line({"  ", p, v(8), kTotalFiles, p, v(9), kCode3});  // H5
  h.Line({});
  h.Line({"  ", p, v(10), kYouHave, p, v(11), kCodeT, " ", p, v(12), kKbs,
          p, v(13), kLimitToday});  // H6
  h.Line({"  ", p, v(14), kYouHave, p, v(15), kCodeP, " ", p, v(16), kKbs,
          p, v(17), kLeft});  // H7
  h.Line({"  ", p, v(18), kTimeRemaining, p, v(19), kCodeO});  // H8
  h.Line({});
  h.Line({"  ", p, v(20), kCurrentTime, p, v(21), kCodeI});  // H9
  h.Line({});
  h.Line({p, v(22), double_rule});  // H10
  h.Line({"  ", p, kCreditColourOne, kCreditOne});  // H11
  h.Line({"  ", p, kCreditColourTwo, kCreditTwo});  // H12
  HeaderTemplate t;
  t.file_bytes = h.Finish();
  return t;
}

}  // namespace morvelti
