; The Windows installer: the VST3 plug-in into the folder hosts scan, korvel-render with the
; licence and a read-me into a program folder, an entry in the list of installed programs, and
; an uninstaller that removes exactly that. Made by cmake/KorvelWindowsInstaller.cmake, which
; passes what the build knows:
;   VERSION, PUBLISHER, WEBSITE   from the build's project and plug-in settings
;   BUNDLE_FILES                  the bundle's file list (written from the built bundle)
;   RENDER_EXE, LICENSE_TXT, README_TXT, ICON (the app icon, packaging/korvel.ico), OUTFILE

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include FileFunc.nsh
!include "${BUNDLE_FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvel"
!define VST3_BUNDLE "$COMMONFILES64\VST3\Korvel.vst3"
!define SHORTCUT "$SMPROGRAMS\korvel-render command prompt.lnk"

Name "Korvel ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "Korvel ${VERSION}"
InstallDir "$PROGRAMFILES64\Korvel"
; Installing again goes where the last install went, unless /D= says otherwise.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "Korvel"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "Korvel ${VERSION} setup"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "GNU General Public License, version 3 or later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_WELCOMEPAGE_TEXT "This installs Korvel ${VERSION}, the loudness maximizer: the VST3 plug-in, and korvel-render for audio files.$\r$\n$\r$\nClose your audio hosts (DAWs) first, so that the plug-in can be replaced.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!define MUI_LICENSEPAGE_TEXT_TOP "Korvel is free software under the GNU General Public License, version 3 or (at your option) any later version."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You need not accept the licence to use Korvel: it sets the terms for copying, changing and passing it on."
!insertmacro MUI_PAGE_LICENSE "${LICENSE_TXT}"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "korvel-render, the licence and a read-me go into this folder. The VST3 plug-in goes into ${VST3_BUNDLE}, where hosts look for it."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE English

; Every file is named once, in a list below; the installer copies the list and the uninstaller
; deletes it, with these operations.
!macro CopyFile DIR NAME SOURCE
  SetOutPath "${DIR}"
  File "/oname=${NAME}" "${SOURCE}"
!macroend
!macro DeleteFile DIR NAME SOURCE
  Delete "${DIR}\${NAME}"
!macroend
; Folders are made as files are copied into them, and removed only when empty.
!macro MadeFolder DIR
!macroend
!macro RemoveFolder DIR
  RMDir "${DIR}"
!macroend

!macro ProgramFiles FILE
  !insertmacro ${FILE} "$INSTDIR" "LICENSE.txt" "${LICENSE_TXT}"
  !insertmacro ${FILE} "$INSTDIR" "README.txt" "${README_TXT}"
  !insertmacro ${FILE} "$INSTDIR" "korvel.ico" "${ICON}"
!macroend
!macro RenderFiles FILE
  !insertmacro ${FILE} "$INSTDIR" "korvel-render.exe" "${RENDER_EXE}"
!macroend

Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

; The program folder may be new, and so may folders above it (/D=C:\Studio\Korvel makes
; C:\Studio too): removing the program folder removes the empty folders above it as well, up to
; the first that holds something else.
!macro RemoveProgramFolder DIR
  Push $R0
  StrCpy $R0 "${DIR}"
  ${Do}
    ClearErrors
    RMDir "$R0"
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    ${GetParent} "$R0" $R0
  ${LoopUntil} $R0 == ""
  Pop $R0
!macroend

; An earlier install (older, newer or the same version) is removed by its own uninstaller, which
; knows what it put where; run in place (_?=) it finishes before we go on, and leaves itself
; and its folder, which go next.
Function RemovePreviousInstall
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "Removing the installed Korvel first"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    !insertmacro RemoveProgramFolder "$0"
  ${EndIf}
FunctionEnd

Section "-Program folder" SecProgram
  Call RemovePreviousInstall
  !insertmacro ProgramFiles CopyFile
SectionEnd

Section "VST3 plug-in" SecVst3
  !insertmacro KorvelBundle CopyFile MadeFolder "${VST3_BUNDLE}"
SectionEnd

Section "korvel-render (command line)" SecRender
  !insertmacro RenderFiles CopyFile
  ; A command prompt in the program folder: korvel-render runs from there without a PATH entry.
  SetOutPath "$INSTDIR"
  CreateShortCut "${SHORTCUT}" "$SYSDIR\cmd.exe" "/k korvel-render.exe --help" "$INSTDIR\korvel.ico"
SectionEnd

Section "-Uninstaller and program list"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The size the list shows, in KiB: the chosen parts and the uninstaller.
  StrCpy $0 0
  ${If} ${SectionIsSelected} ${SecVst3}
    SectionGetSize ${SecVst3} $1
    IntOp $0 $0 + $1
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecRender}
    SectionGetSize ${SecRender} $1
    IntOp $0 $0 + $1
  ${EndIf}
  SectionGetSize ${SecProgram} $1
  IntOp $0 $0 + $1
  FileOpen $2 "$INSTDIR\uninstall.exe" r
  FileSeek $2 0 END $1
  FileClose $2
  IntOp $1 $1 / 1024
  IntOp $0 $0 + $1

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Korvel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvel.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !insertmacro KorvelBundle DeleteFile RemoveFolder "${VST3_BUNDLE}"
  ; The VST3 folder too, if Korvel was all it held.
  RMDir "$COMMONFILES64\VST3"

  !insertmacro RenderFiles DeleteFile
  !insertmacro ProgramFiles DeleteFile
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\uninstall.exe"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  !insertmacro RemoveProgramFolder "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*"
    DetailPrint "Kept: your own files in $INSTDIR"
    MessageBox MB_OK|MB_ICONINFORMATION "Korvel is removed. Files of your own in $INSTDIR were left where they are." /SD IDOK
  ${EndIf}
SectionEnd
