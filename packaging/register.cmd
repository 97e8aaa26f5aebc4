@echo off
rem Registers the host in this folder for the current user. The browser looks hosts up under
rem HKEY_CURRENT_USER, so no administrator rights are needed.
rem   register.cmd             Google Chrome
rem   register.cmd /chromium   and Chromium-branded browsers, which read their own key first
rem Plain goto flow: no nested if, no redirection inside a block, which Wine's cmd also reads.
setlocal
set "host=com.quoril.novra.overlay"
set "manifest=%~dp0%host%.json"
set "exe=%~dp0novra-overlay.exe"

set "option=%~1"
set "chromium="
if /i "%option%"=="/chromium" set "chromium=yes"
if /i "%option%"=="/chromium" set "option="
if not "%option%"=="" goto usage
if not "%~2"=="" goto usage
if not exist "%manifest%" goto missing
if not exist "%exe%" goto missing

reg add "HKCU\Software\Google\Chrome\NativeMessagingHosts\%host%" /ve /t REG_SZ /d "%manifest%" /f >nul
if errorlevel 1 exit /b 1
if not defined chromium goto registered
reg add "HKCU\Software\Chromium\NativeMessagingHosts\%host%" /ve /t REG_SZ /d "%manifest%" /f >nul
if errorlevel 1 exit /b 1

:registered
echo registered %manifest%
exit /b 0

:missing
echo register: %host%.json and novra-overlay.exe belong beside this script, in %~dp0 >&2
exit /b 1

:usage
echo usage: register.cmd [/chromium] >&2
exit /b 2
