@echo off
rem Removes what register.cmd wrote, for Chrome and Chromium alike. The files stay where they are.
rem Plain goto flow, as in register.cmd.
setlocal
set "host=com.quoril.novra.overlay"
set "chrome=HKCU\Software\Google\Chrome\NativeMessagingHosts\%host%"
set "chromium=HKCU\Software\Chromium\NativeMessagingHosts\%host%"
reg delete "%chrome%" /f >nul 2>&1
reg delete "%chromium%" /f >nul 2>&1
rem Success means neither key is there any more, whether or not it was before.
set "key=%chrome%"
reg query "%key%" >nul 2>&1
if not errorlevel 1 goto left
set "key=%chromium%"
reg query "%key%" >nul 2>&1
if not errorlevel 1 goto left
echo unregistered %host%
exit /b 0

:left
echo unregister: %key% could not be removed >&2
exit /b 1
