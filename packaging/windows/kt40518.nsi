; SPDX-License-Identifier: MIT
; The Windows installer of the configurator, made by scripts/windows.sh:
;   makensis -DVERSION=1.0.0 -DSTAGE=<installed tree> -DFILES=<uninstall list> -DICON=<.ico>
;            -DOUTFILE=<setup.exe> kt40518.nsi
; The installed tree is bin\ (the programs, their DLLs and plugins) and share\kt40518\ (the shipped
; languages): a program with that folder beside it keeps the user's data in the user's own
; application-data folders, so the uninstaller never meets (and never removes) a configuration.
; A 64-bit installer: it runs where 32-bit programs cannot (Wine without its 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "KT40518 Configurator"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KT40518"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\KT40518"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\KT40518"
  CreateShortcut "$SMPROGRAMS\KT40518\${PRODUCT}.lnk" "$INSTDIR\bin\kt40518.exe" "" \
    "$INSTDIR\share\kt40518\kt40518.ico" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\share\kt40518\kt40518.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Delete "$SMPROGRAMS\KT40518\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\KT40518"
  ; Exactly the files the installer put in place, then their folders when they are empty.
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
