@echo off
rem Removes what register.cmd wrote, for Chrome and Chromium alike. The files stay where they are.
setlocal
set "host=com.quoril.novra.overlay"
reg delete "HKCU\Software\Google\Chrome\NativeMessagingHosts\%host%" /f >nul 2>&1
reg delete "HKCU\Software\Chromium\NativeMessagingHosts\%host%" /f >nul 2>&1
rem Success means neither key is there any more, whether or not it was before.
reg query "HKCU\Software\Google\Chrome\NativeMessagingHosts\%host%" >nul 2>&1
if not errorlevel 1 exit /b 1
reg query "HKCU\Software\Chromium\NativeMessagingHosts\%host%" >nul 2>&1
if not errorlevel 1 exit /b 1
echo unregistered %host%
exit /b 0
