@ECHO OFF
REM LORD's part on the guide's board, for one caller on node %1 (CALL START.BAT <node>
REM in the node's [autoexec]): wait for the caller, set COM1 as LORD leaves it, and run the
REM module's line of 3RDPARTY.DAT for the node, as LORD does from its menu. Then EXIT ends
REM DOSBox, and the node's unit starts a fresh one for the next caller.
C:\WAITCALL /TELNET
IF ERRORLEVEL 1 GOTO END
C:\SETCOM 3
C:\GORSWALD\GORSWALD.EXE /CPC:\GORSWALD /N%1
ECHO back > C:\BACK%1.TXT
:END
EXIT
