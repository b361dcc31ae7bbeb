; The setup of Korvalen for Windows, made by windows/package.sh with Debian's NSIS:
;   makensis -DVERSION=1.2 -DSOURCE=<portable folder> -DOUTFILE=<setup.exe> windows/installer.nsi
; It installs the programs with what they load into "Program Files\Korvalen\bin" and the language
; files into "share\korvalen\Language" beside it, as an installed copy is laid out on every
; system: such a copy keeps the user's settings and track list in %APPDATA%\Korvalen\. A Start
; menu entry and an uninstaller come with it; the uninstaller removes what the setup installed
; and leaves the user's own files.
; A 64-bit setup, as the program is: it runs where the program runs, and on Wine without its
; 32-bit half.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
!include "x64.nsh"

!define NAME "Korvalen"
!define PUBLISHER "Korvalen Software"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvalen"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetRegView 64
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Korvalen needs a 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
FunctionEnd

Section "Korvalen"
    SetOutPath "$INSTDIR\bin"
    File /r /x "Language" "${SOURCE}\*.*"
    SetOutPath "$INSTDIR\share\korvalen\Language"
    File "${SOURCE}\Language\*.lng"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    SetShellVarContext all
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\bin\korvalen.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\korvalen.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${NAME}.lnk"
    RMDir /r "$INSTDIR\bin"
    RMDir /r "$INSTDIR\share"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
