@echo off
rem Runs the removal of the maker's printers as a distribution tool runs it
rem (Intune, Configuration Manager, a start-up script), as SYSTEM or as an
rem elevated administrator. The program is copied from this package into a
rem folder below Program Files, which only administrators can write: a folder
rem that a standard user can write would let that user plant an uninstall
rem script or a hook library that the elevated run then loads. The report is
rem written beside it. Arguments (/MFG:, /PRN:, --what-if ...) are handed on.
rem The exit code is the removal's (0, 3010, 1641, 5, 1722, 1618, 2, 1). A
rem second install.cmd started while one runs ends with 1618 (another
rem installation is in progress) and leaves the first one's report alone.
setlocal
set "folder=%ProgramW6432%"
if not defined folder set "folder=%ProgramFiles%"
set "folder=%folder%\drvuninst"
if not exist "%folder%\" mkdir "%folder%"
if not exist "%folder%\" exit /b 1
rem Each copy replaces an earlier one in one move, so that the program's path
rem never names a missing or half-copied file: a second install.cmd started
rem at the same time must not take the program away from the first one just
rem before it starts (a file the running removal holds stays as it is). A
rem copy that did not arrive stops here.
set "stamp=%RANDOM%%RANDOM%"
for %%f in (drvuninstc.exe SPOOLOPS.dll) do (
    copy /y "%~dp0%%f" "%folder%\%%f.%stamp%" >nul
    if exist "%folder%\%%f.%stamp%" move /y "%folder%\%%f.%stamp%" "%folder%\%%f" >nul
    if exist "%folder%\%%f.%stamp%" del /f /q "%folder%\%%f.%stamp%"
)
if not exist "%folder%\drvuninstc.exe" exit /b 1
if not exist "%folder%\SPOOLOPS.dll" exit /b 1
"%folder%\drvuninstc.exe" --report "%folder%\report.json" %*
exit /b %errorlevel%
