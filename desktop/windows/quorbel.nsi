; The Windows installer, quorbel-VERSION-setup.exe, made by makensis from
; the files `cmake --install` puts in a staging folder
; (desktop/CMakeLists.txt passes VERSION, VERSION4, LISTS, ICON and OUTFILE;
; LISTS is the folder of the lists nsis_lists.cmake made of the staged files).
; It installs the three programs, the data folder and README.txt under
; Program Files, adds a Start-menu entry, opens .lto files in the viewer and
; registers its uninstaller with Windows (Apps & features). The uninstaller
; removes exactly what was installed, file by file (LISTS/uninstall.nsh),
; and each folder once empty; the user's settings in %APPDATA%\Quorbel stay
; unless the user asks for them to go.
;
; Silent: setup.exe /S [/D=FOLDER], uninstall.exe /S (settings kept).

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "${LISTS}/size.nsh"

!define PRODUCT "Quorbel"
!define PROG_ID "Quorbel.RecordFile"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorbel"
!define SETTINGS_FOLDER "$APPDATA\Quorbel"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PRODUCT}"
VIAddVersionKey "LegalCopyright" ""

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\quorbel.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Quorbel"
  SetShellVarContext all
  ; The files, folder by folder (LISTS/install.nsh: SetOutPath and File).
  !include "${LISTS}/install.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quorbel.exe" "" "$INSTDIR\quorbel.exe" 0

  ; Record files open in the viewer, with its icon.
  WriteRegStr HKLM "Software\Classes\.lto" "" "${PROG_ID}"
  WriteRegStr HKLM "Software\Classes\${PROG_ID}" "" "Quorbel record file"
  WriteRegStr HKLM "Software\Classes\${PROG_ID}\DefaultIcon" "" "$INSTDIR\quorbel.exe,0"
  WriteRegStr HKLM "Software\Classes\${PROG_ID}\shell\open\command" "" '"$INSTDIR\quorbel.exe" "%1"'

  ; Apps & features.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorbel.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

  ; The shell shows the new association at once (SHCNE_ASSOCCHANGED).
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "un.Quorbel" UNSEC_PROGRAM
  SectionIn RO
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; The association only while it is still the viewer's: another program
  ; may have taken .lto since.
  ReadRegStr $0 HKLM "Software\Classes\.lto" ""
  ${If} $0 == "${PROG_ID}"
    DeleteRegKey HKLM "Software\Classes\.lto"
  ${EndIf}
  DeleteRegKey HKLM "Software\Classes\${PROG_ID}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; What was installed, file by file, and each folder once it is empty:
  ; anything else the user put there stays, with its folders.
  !include "${LISTS}/uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; Off unless the user ticks it: a silent uninstall keeps the settings.
Section /o "un.Remove my settings (%APPDATA%\Quorbel)" UNSEC_SETTINGS
  SetShellVarContext current
  Delete "${SETTINGS_FOLDER}\settings.ini"
  RMDir "${SETTINGS_FOLDER}"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UNSEC_PROGRAM} "The programs, the data folder, the Start menu entry and the .lto association."
  !insertmacro MUI_DESCRIPTION_TEXT ${UNSEC_SETTINGS} "The window's place, the saved location, question and criteria, and the last folders of the file dialogs."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
