#pragma once


#include "config/config_record.h"
#include "host/text_memory.h"
#include "stop/held_text.h"

namespace morvelti {

// The bytes of a header file: the composed header lines H1 to H12 and the
// empty lines between them, eighteen lines, each followed by CR LF.
struct HeaderTemplate {
  HeldText file_bytes;
};

// Builds the header file bytes from the configuration, once, into `texts`
// when given. A line that would grow beyond the text limit stops the run
// with 5; bytes that do not fit `texts`, with "Out of string space".
HeaderTemplate ComposeHeaderTemplate(const ConfigRecord& config,
                                     host::TextMemory* texts = nullptr);

}  // namespace morvelti
