; SPDX-License-Identifier: MIT
; The Windows installer of the configurator, made by scripts/windows.sh:
;   makensis -DVERSION=1.0.0 -DSTAGE=<installed tree> -DFILES=<uninstall list> -DICON=<.ico>
;            -DLICENSE_FILE=<LICENSE> -DCOPYRIGHT=<its copyright line> -DSIZE_KB=<installed size in KiB>
;            -DOUTFILE=<setup.exe> kt40518.nsi
; The installed tree is bin\ (the programs, their DLLs and plugins) and share\kt40518\ (the shipped
; languages): a program with that folder beside it keeps the user's data in the user's own folders
; (the configurations in Documents\KT40518), so the uninstaller never meets (and never removes) a
; configuration.
;
; Two ways to install, chosen on a page of their own or on the command line:
;   /CurrentUser  for the user who runs it, without administrator rights: into
;                 %LOCALAPPDATA%\Programs\KT40518, the programs-list entry under HKCU, the user's
;                 Start menu. The default of a silent install (/S) that names neither.
;   /AllUsers     for every user of the computer: into Program Files, the entry under HKLM, the
;                 common Start menu. Needs administrator rights.
; MultiUser.nsh decides and checks the rights; its "Highest" level asks for elevation only where the
; account is an administrator's (a standard user is never asked and installs for themselves).
;  The uninstaller is told its way by its programs-list entry (/CurrentUser or /AllUsers); started
; without either, it takes the way whose entry names its own folder. It always removes the files of
; its own folder.
; A 64-bit installer: it runs where 32-bit programs cannot (Wine without its 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "KT40518 Configurator"
!define PUBLISHER "Velmor"
!define ABOUT_URL "https://www.velmor.example/?frompg=KT40518"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KT40518"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "KT40518"
!define MULTIUSER_INSTALLMODE_FUNCTION Earlier_Folder
!include MultiUser.nsh
!include MUI2.nsh

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
ShowInstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\bin\kt40518.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"

; The registry of the chosen way: HKLM for all users, HKCU for one. SHCTX follows
; SetShellVarContext, which MultiUser sets with the way.
; An earlier installation of the chosen way is installed over, in its own folder.
Function Earlier_Folder
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $0 "" +2
  StrCpy $INSTDIR $0
FunctionEnd

Function .onInit
  SetRegView 64
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
  ${un.GetParameters} $0
  ${UnStrStr} $1 $0 "/CurrentUser"
  ${UnStrStr} $2 $0 "/AllUsers"
  ${If} $1 == ""
  ${AndIf} $2 == ""
    ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $3 == $INSTDIR
      Call un.MultiUser.InstallMode.AllUsers
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Install"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut itself in the Start menu, no folder around it (an earlier version made one).
  Delete "$SMPROGRAMS\KT40518\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\KT40518"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\bin\kt40518.exe" "" "$INSTDIR\bin\kt40518.exe" 0

  ; Written over on an upgrade, so that the programs list keeps one entry.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${ABOUT_URL}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\kt40518.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; Exactly the files the installer put in place, then their folders when they are empty.
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
