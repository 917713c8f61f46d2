@ECHO OFF
REM A nightly run of MORVELTI.COM with nobody at the machine, for DOSBox
REM (dosbox.conf beside it calls it) or a FreeDOS event batch file. The
REM report goes into MORVELTI.LOG and the ERRORLEVEL into MORVELTI.ERR,
REM where the host can read them once the emulator has ended.
REM IF ERRORLEVEL n holds for n and above: test from the highest down.
CD \EZY
MORVELTI > MORVELTI.LOG
IF ERRORLEVEL 5 GOTO OTHER
IF ERRORLEVEL 4 GOTO LEVEL4
IF ERRORLEVEL 3 GOTO LEVEL3
IF ERRORLEVEL 2 GOTO LEVEL2
IF ERRORLEVEL 1 GOTO LEVEL1
ECHO 0 > MORVELTI.ERR
GOTO END
:LEVEL1
ECHO 1 > MORVELTI.ERR
GOTO END
:LEVEL2
ECHO 2 > MORVELTI.ERR
GOTO END
:LEVEL3
ECHO 3 > MORVELTI.ERR
GOTO END
:LEVEL4
ECHO 4 > MORVELTI.ERR
GOTO END
:OTHER
ECHO 5 > MORVELTI.ERR
:END
