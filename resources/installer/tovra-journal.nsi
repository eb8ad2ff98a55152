; The Windows installer of tovra journal: a per-user install that needs no
; administrator rights. Built by `make installer` (makensis), which defines
; VERSION, APP_EXE (the built program), ICON and OUTFILE.
;
; The user's data (%AppData%\TovraJournal: the journal and its screenshots)
; is never touched: not by installing, not by installing over an older
; version, not by uninstalling.

; A 64-bit installer for the 64-bit program: it runs wherever the program can.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION is given by the build"
!endif
!ifndef APP_EXE
  !error "APP_EXE is given by the build"
!endif
!ifndef ICON
  !error "ICON is given by the build"
!endif
!ifndef OUTFILE
  !error "OUTFILE is given by the build"
!endif

!define APP_NAME "tovra journal"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TovraJournal"
; Where the WebView2 runtime's updater records the stable channel's folder
; (32-bit view), as the app itself looks it up.
!define RUNTIME_KEY "Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_DLL "EBWebView\x64\EmbeddedBrowserWebView.dll"
!define OLDEST_RUNTIME "86.0.616.0"
; Microsoft's Evergreen bootstrapper of the runtime.
!define RUNTIME_PAGE "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
; The app's single-instance mutex: while it exists the program cannot be replaced.
!define APP_MUTEX "Local\TovraJournalSingleInstance"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
BrandingText "${APP_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${APP_NAME}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP_NAME} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${APP_NAME}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tovra-journal.exe"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Farsi"

; Sets $R0 to 1 when a runtime the app can start is installed, else 0: the
; fixed runtime folder the environment names, else the registration per
; machine, then per user; its DLL must be there and its version new enough.
Function FindRuntime
  StrCpy $R0 0
  ReadEnvStr $R1 "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"
  ${If} $R1 != ""
    ${If} ${FileExists} "$R1\${RUNTIME_DLL}"
      StrCpy $R0 1
    ${EndIf}
    Return
  ${EndIf}
  SetRegView 32
  ReadRegStr $R1 HKLM "${RUNTIME_KEY}" "EBWebView"
  Call CheckRuntimeFolder
  ${If} $R0 == 0
    ReadRegStr $R1 HKCU "${RUNTIME_KEY}" "EBWebView"
    Call CheckRuntimeFolder
  ${EndIf}
  SetRegView default
FunctionEnd

; $R1: a registered runtime folder, whose name is its version.
Function CheckRuntimeFolder
  ${If} $R1 == ""
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$R1\${RUNTIME_DLL}"
    Return
  ${EndIf}
  ${GetFileName} "$R1" $R2
  ${VersionCompare} "$R2" "${OLDEST_RUNTIME}" $R3
  ${If} $R3 != 2
    StrCpy $R0 1
  ${EndIf}
FunctionEnd

Function .onInit
  ; A running copy holds its program file open.
  retry:
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${APP_MUTEX}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "tovra journal باز است. آن را ببندید و دوباره تلاش کنید.$\n$\ntovra journal is running. Close it and try again." /SD IDCANCEL IDRETRY retry
    Abort
  ${EndIf}
FunctionEnd

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=tovra-journal.exe" "${APP_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\tovra-journal.exe" "" "$INSTDIR\tovra-journal.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tovra-journal.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The app cannot show anything without the browser runtime: say so, and
  ; offer Microsoft's installer page. A silent install never opens anything.
  Call FindRuntime
  ${If} $R0 == 0
  ${AndIfNot} ${Silent}
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "برای اجرای tovra journal باید Microsoft Edge WebView2 Runtime روی ویندوز نصب باشد، و روی این رایانه پیدا نشد. صفحه‌ی نصب آن (Evergreen Bootstrapper) باز شود؟$\n$\ntovra journal needs the Microsoft Edge WebView2 Runtime, which was not found on this computer. Open its download page (Evergreen Bootstrapper)?" IDNO done
    ExecShell "open" "${RUNTIME_PAGE}"
    done:
  ${EndIf}
SectionEnd

Function un.onInit
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${APP_MUTEX}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_OK|MB_ICONEXCLAMATION "tovra journal باز است. آن را ببندید و دوباره تلاش کنید.$\n$\ntovra journal is running. Close it and try again." /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

; Only what the installer put in place goes; the data folder stays.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  Delete "$INSTDIR\tovra-journal.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
