/* VMKSFX: the program in front of a self-extracting archive. It reads the
   archive and the settings block behind itself, shows its dialog (caption,
   proposed folder, files, command, overwrite choice), extracts, and runs the
   command. "PROGRAM.exe --silent FOLDER [--password P]" extracts everything
   into FOLDER without showing anything and exits non-zero on any failure. */
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "SfxArchive.h"
#include "SfxResource.h"

/* EXIT_USAGE comes only from silent mode: a wrong argument count or a folder of MAX_PATH
   characters or more. Cancelling the dialog or declining the opening message ends with EXIT_OK. */
#define EXIT_OK 0
#define EXIT_FAILED 1
#define EXIT_USAGE 2

/* The run's state, held in a static in WinMain and passed as the context of every SfxAsk callback.
   overwriteMode is 0 to confirm, 1 to always and 2 to never overwrite. window stays NULL until the
   main dialog initializes, so earlier boxes have no owner and extractAll shows no progress. */
typedef struct Run {
  SfxArchive archive;
  const SfxSettings *settings;
  WCHAR folder[MAX_PATH];
  WCHAR command[512];
  BOOL runCommand;
  int overwriteMode;
  HWND window;
  const char *silentPassword;
} Run;

static const WCHAR *captionOf(const Run *run) {
  return run->settings->caption[0] ? run->settings->caption : L"Self-extracting Archive";
}

/* Replaces every "><" in `text` with `with`. */
static void expandMarker(const WCHAR *text, const WCHAR *with, WCHAR *out, size_t size) {
  /* Copies at most size-1 characters and keeps out terminated after each step. Example: "><\App"
     with "C:\Temp" gives "C:\Temp\App". */
  size_t n = 0;
  out[0] = 0;
  while (*text && n + 1 < size) {
    if (text[0] == L'>' && text[1] == L'<') {
      size_t k = wcslen(with);
      /* A replacement that does not fit ends the output before the marker instead of copying part
         of it. */
      if (n + k + 1 >= size) break;
      wcscpy(out + n, with);
      n += k;
      text += 2;
    } else {
      out[n++] = *text++;
      out[n] = 0;
    }
  }
}

static void tempFolder(WCHAR *out, size_t size) {
  /* GetTempPathW returns the length without the terminator, or the size it needs when the buffer
     is too small. So n >= size means nothing usable was written, and the result is empty. */
  DWORD n = GetTempPathW((DWORD)size, out);
  if (n == 0 || n >= size) {
    out[0] = 0;
    return;
  }
  /* Drops the trailing backslash except on a root: "C:\Temp\" (n = 8) becomes "C:\Temp", while
     "C:\" (n = 3) stays. */
  if (n > 3 && out[n - 1] == L'\\') out[n - 1] = 0;
}

/* Strips trailing slashes and backslashes but never below three characters, so "D:\" stays a root
   while "D:\Out\" becomes "D:\Out". */
static void trimSeparator(WCHAR *folder) {
  size_t n = wcslen(folder);
  while (n > 3 && (folder[n - 1] == L'\\' || folder[n - 1] == L'/')) folder[--n] = 0;
}

/* ---- Answers during extraction ------------------------------------------ */

static int askOverwrite(void *context, const WCHAR *path) {
  Run *run = (Run *)context;
  WCHAR text[MAX_PATH * 2 + 64];
  /* _snwprintf does not terminate a truncated result, hence one slot less and the explicit
     terminator; the same pattern recurs below. */
  _snwprintf(text, sizeof text / sizeof text[0] - 1, L"%ls\n\nalready exists. Overwrite it?", path);
  text[sizeof text / sizeof text[0] - 1] = 0;
  return MessageBoxW(run->window, text, captionOf(run), MB_YESNOCANCEL | MB_ICONQUESTION);
}

/* Carries the entry name and the caller's buffer through DialogBoxParamW's lParam to passwordProc,
   which keeps it in DWLP_USER. */
typedef struct PasswordRequest {
  const WCHAR *entry;
  char *buffer;
  int size;
} PasswordRequest;

static INT_PTR CALLBACK passwordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  /* This is zero for messages before WM_INITDIALOG, which is why that case takes the pointer from
     lParam and stores it. */
  PasswordRequest *request = (PasswordRequest *)GetWindowLongPtrW(dialog, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG: {
      WCHAR text[MAX_PATH + 64];
      request = (PasswordRequest *)lParam;
      SetWindowLongPtrW(dialog, DWLP_USER, (LONG_PTR)request);
      _snwprintf(text, sizeof text / sizeof text[0] - 1, L"Password for %ls:", request->entry);
      text[sizeof text / sizeof text[0] - 1] = 0;
      SetDlgItemTextW(dialog, IDC_PASSWORD_LABEL, text);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        WCHAR wide[256];
        GetDlgItemTextW(dialog, IDC_PASSWORD, wide, 256);
        /* Passwords are encrypted with as their 8-bit (UTF-8) bytes. */
        if (!WideCharToMultiByte(CP_UTF8, 0, wide, -1, request->buffer, request->size, NULL,
                                 NULL))
          request->buffer[0] = 0;
        /* A failed conversion, for example when the UTF-8 bytes do not fit the buffer, or an empty
           entry ends as Cancel. So an empty password is never handed on. */
        EndDialog(dialog, request->buffer[0] ? IDOK : IDCANCEL);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

static BOOL askPassword(void *context, const WCHAR *entry, char *buffer, int size) {
  Run *run = (Run *)context;
  PasswordRequest request;
  request.entry = entry;
  request.buffer = buffer;
  request.size = size;
  /* TRUE only for OK; a dialog that cannot be created returns -1 and counts as no password. */
  return DialogBoxParamW(GetModuleHandleW(NULL), MAKEINTRESOURCEW(IDD_PASSWORD), run->window,
                         passwordProc, (LPARAM)&request) == IDOK;
}

static int silentOverwrite(void *context, const WCHAR *path) { return IDYES; }

static BOOL silentPassword(void *context, const WCHAR *entry, char *buffer, int size) {
  Run *run = (Run *)context;
  static BOOL given = FALSE;
  /* One try only: a wrong password must fail the run, not loop. */
  if (!run->silentPassword || given || (int)strlen(run->silentPassword) >= size) return FALSE;
  /* The flag is static, so only the first request in the whole process gets the password,
     whichever entry makes it. The length test leaves room for the terminator strcpy writes. */
  given = TRUE;
  strcpy(buffer, run->silentPassword);
  return TRUE;
}

/* ---- Extraction ------------------------------------------------------------ */

typedef struct Outcome {
  DWORD extracted;
  DWORD failed;
  BOOL cancelled;
} Outcome;

static BOOL enoughSpace(Run *run) {
  ULARGE_INTEGER freeBytes;
  ULONGLONG needed = 0;
  DWORD i;
  for (i = 0; i < run->archive.count; ++i)
    if (run->archive.entries[i].selected) needed += run->archive.entries[i].unpackedSize;
  if (!GetDiskFreeSpaceExW(run->folder, &freeBytes, NULL, NULL)) return TRUE;
  return freeBytes.QuadPart >= needed;
}

static Outcome extractAll(Run *run, SfxAsk *ask) {
  Outcome outcome = {0, 0, FALSE};
  DWORD i;
  /* The folder is created before the loop; CreateDirectoryW failing on an existing folder is
     ignored. */
  sfxCreateFolders(run->folder);
  CreateDirectoryW(run->folder, NULL);
  for (i = 0; i < run->archive.count && !outcome.cancelled; ++i) {
    const SfxEntry *e = &run->archive.entries[i];
    SfxResult r;
    if (!e->selected) continue;
    r = sfxExtract(&run->archive, e, run->folder, ask);
    if (r == SFX_OK && !e->isFolder) ++outcome.extracted;
    else if (r == SFX_CANCELLED) outcome.cancelled = TRUE;
    else if (r != SFX_OK && r != SFX_SKIPPED) ++outcome.failed;
    if (run->window) {
      MSG msg;
      WCHAR status[64];
      /* The count includes unselected entries: "3 of 10" appears after the third entry even if it
         was skipped. */
      _snwprintf(status, 63, L"%lu of %lu", (unsigned long)(i + 1),
                 (unsigned long)run->archive.count);
      status[63] = 0;
      SetDlgItemTextW(run->window, IDC_STATUS, status);
      /* Pumping messages between entries keeps the dialog painted and responsive; this only
         happens when a dialog exists. */
      while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  return outcome;
}

static void runCommand(Run *run) {
  WCHAR line[1024];
  STARTUPINFOW startup;
  PROCESS_INFORMATION process;
  /* "><" in the command becomes the extraction folder; an empty result runs nothing. */
  expandMarker(run->command, run->folder, line, sizeof line / sizeof line[0]);
  if (!line[0]) return;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  /* CreateProcessW may write into its command line, which the local copy allows. The folder is the
     working directory, and the handles are closed at once, so nothing waits for the program. */
  if (CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, run->folder, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return;
  }
  /* Not a program: a document opens with the program it belongs to. */
  if ((INT_PTR)ShellExecuteW(run->window, L"open", line, NULL, run->folder, SW_SHOWNORMAL) <= 32)
    MessageBoxW(run->window, line, L"The command could not be run", MB_OK | MB_ICONSTOP);
}

static void report(Run *run, const Outcome *outcome) {
  WCHAR text[MAX_PATH + 128];
  /* A failure is always reported; success is reported only when SFX_NO_SUCCESS_MSG is not set. */
  if (outcome->failed) {
    _snwprintf(text, sizeof text / sizeof text[0] - 1,
               L"%lu file(s) extracted to %ls.\n%lu file(s) could not be extracted "
               L"(damaged, unsafe name or wrong password).",
               (unsigned long)outcome->extracted, run->folder, (unsigned long)outcome->failed);
    text[sizeof text / sizeof text[0] - 1] = 0;
    MessageBoxW(run->window, text, captionOf(run), MB_OK | MB_ICONWARNING);
  } else if (!(run->settings->options & SFX_NO_SUCCESS_MSG)) {
    _snwprintf(text, sizeof text / sizeof text[0] - 1, L"%lu file(s) extracted to %ls.",
               (unsigned long)outcome->extracted, run->folder);
    text[sizeof text / sizeof text[0] - 1] = 0;
    MessageBoxW(run->window, text, captionOf(run), MB_OK | MB_ICONINFORMATION);
  }
}

/* ---- The dialog ------------------------------------------------------------- */

static void show(HWND dialog, int id, BOOL visible) {
  ShowWindow(GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE);
}

static void browse(HWND dialog) {
  BROWSEINFOW info;
  WCHAR name[MAX_PATH];
  LPITEMIDLIST list;
  ZeroMemory(&info, sizeof info);
  info.hwndOwner = dialog;
  info.pszDisplayName = name;
  info.lpszTitle = L"Extract to:";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  list = SHBrowseForFolderW(&info);
  if (!list) return;
  /* The chosen path replaces the folder field only when it is a file-system path; the item list is
     freed either way. */
  if (SHGetPathFromIDListW(list, name)) SetDlgItemTextW(dialog, IDC_FOLDER, name);
  CoTaskMemFree(list);
}

static void initDialog(HWND dialog, Run *run) {
  const SfxSettings *s = run->settings;
  HWND files = GetDlgItem(dialog, IDC_FILES);
  BOOL askFiles = (s->options & SFX_ASK_FILES) != 0;
  BOOL askCommand = (s->options & SFX_ASK_CMDLINE) != 0;
  int radio = run->overwriteMode == 1 ? IDC_OVR_ALWAYS
              : run->overwriteMode == 2 ? IDC_OVR_NEVER
                                        : IDC_OVR_CONFIRM;
  DWORD i;
  /* From here on, askOverwrite, askPassword and report own their boxes by the dialog, and
     extractAll shows progress. */
  run->window = dialog;
  SendMessageW(dialog, WM_SETICON, ICON_BIG,
               (LPARAM)LoadIconW(GetModuleHandleW(NULL), MAKEINTRESOURCEW(IDI_SFX)));
  SetWindowTextW(dialog, captionOf(run));
  SetDlgItemTextW(dialog, IDC_FOLDER, run->folder);
  for (i = 0; i < run->archive.count; ++i) {
    LRESULT at = SendMessageW(files, LB_ADDSTRING, 0, (LPARAM)run->archive.entries[i].name);
    /* Each item keeps its entry index, so selections map back to entries even if the list box
       orders items differently. */
    SendMessageW(files, LB_SETITEMDATA, (WPARAM)at, (LPARAM)i);
  }
  /* Index -1 selects every item. With the list hidden all items stay selected, and
     extractFromDialog reads the list only when SFX_ASK_FILES is set. */
  SendMessageW(files, LB_SETSEL, TRUE, -1);
  show(dialog, IDC_FILES, askFiles);
  show(dialog, IDC_FILES_LABEL, askFiles);

  SetDlgItemTextW(dialog, IDC_COMMAND, run->command);
  /* The Run box starts checked whenever a command is given; the command field is editable only
     with SFX_ASK_CMDLINE. */
  CheckDlgButton(dialog, IDC_RUN, run->command[0] ? BST_CHECKED : BST_UNCHECKED);
  SendMessageW(GetDlgItem(dialog, IDC_COMMAND), EM_SETREADONLY, !askCommand, 0);
  show(dialog, IDC_RUN, askCommand || run->command[0]);
  show(dialog, IDC_COMMAND, askCommand || run->command[0]);

  CheckRadioButton(dialog, IDC_OVR_CONFIRM, IDC_OVR_NEVER, radio);
  if (s->options & SFX_HIDE_OVERWRITE) {
    show(dialog, IDC_OVR_GROUP, FALSE);
    show(dialog, IDC_OVR_CONFIRM, FALSE);
    show(dialog, IDC_OVR_ALWAYS, FALSE);
    show(dialog, IDC_OVR_NEVER, FALSE);
  }
}

/* Handles OK. On success it ends the dialog with EXIT_FAILED if any entry failed, else EXIT_OK,
   and WinMain returns that code. A missing folder, too little space or a cancel during extraction
   leave the dialog open. */
static void extractFromDialog(HWND dialog, Run *run) {
  HWND files = GetDlgItem(dialog, IDC_FILES);
  SfxAsk ask;
  Outcome outcome;
  LRESULT count, k;

  GetDlgItemTextW(dialog, IDC_FOLDER, run->folder, MAX_PATH);
  trimSeparator(run->folder);
  if (!run->folder[0]) {
    MessageBoxW(dialog, L"Please choose the folder to extract to.", captionOf(run),
                MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (run->settings->options & SFX_ASK_FILES) {
    count = SendMessageW(files, LB_GETCOUNT, 0, 0);
    for (k = 0; k < count; ++k) {
      DWORD index = (DWORD)SendMessageW(files, LB_GETITEMDATA, (WPARAM)k, 0);
      if (index < run->archive.count)
        run->archive.entries[index].selected = SendMessageW(files, LB_GETSEL, (WPARAM)k, 0) > 0;
    }
  }
  GetDlgItemTextW(dialog, IDC_COMMAND, run->command, sizeof run->command / sizeof run->command[0]);
  /* The command runs only if Run is checked, the command text is non-empty and nothing failed. */
  run->runCommand = IsDlgButtonChecked(dialog, IDC_RUN) == BST_CHECKED;
  /* The inverse of the mapping in initDialog: Always gives 1, Never gives 2, otherwise 0. */
  run->overwriteMode = IsDlgButtonChecked(dialog, IDC_OVR_ALWAYS)  ? 1
                       : IsDlgButtonChecked(dialog, IDC_OVR_NEVER) ? 2
                                                                   : 0;
  /* The folder is created before the space check so GetDiskFreeSpaceExW queries an existing
     directory. */
  sfxCreateFolders(run->folder);
  CreateDirectoryW(run->folder, NULL);
  if (!(run->settings->options & SFX_NO_CHECK_SIZE) && !enoughSpace(run)) {
    MessageBoxW(dialog, L"There is not enough free space in the chosen folder's drive.",
                captionOf(run), MB_OK | MB_ICONSTOP);
    return;
  }
  /* OK stays disabled during extraction so the pumped messages cannot start a second one. */
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  ask.overwrite = askOverwrite;
  ask.password = askPassword;
  ask.context = run;
  ask.overwriteMode = run->overwriteMode;
  outcome = extractAll(run, &ask);
  /* A cancel brings OK back, so the user may change the choices and try again. */
  if (outcome.cancelled) {
    EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    return;
  }
  report(run, &outcome);
  if (run->runCommand && run->command[0] && !outcome.failed) runCommand(run);
  EndDialog(dialog, outcome.failed ? EXIT_FAILED : EXIT_OK);
}

static INT_PTR CALLBACK mainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Run *run = (Run *)GetWindowLongPtrW(dialog, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG:
      /* run reads as NULL until this line stores lParam, so every later message finds the Run. */
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      initDialog(dialog, (Run *)lParam);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          extractFromDialog(dialog, run);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, EXIT_OK);
          return TRUE;
        case IDC_BROWSE:
          browse(dialog);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

/* The message before extraction: a leading 1 asks OK/Cancel, a leading 2
   Yes/No (as a digit or as the control character); FALSE when the answer
   is not to go on. */
static BOOL confirmMessage(const Run *run) {
  const WCHAR *text = run->settings->message;
  UINT style = MB_OK | MB_ICONINFORMATION;
  int answer;
  if (!text[0]) return TRUE;
  /* Example: "2Install now?" shows "Install now?" with Yes and No; the digit itself is not shown. */
  if (text[0] == L'1' || text[0] == 1) {
    style = MB_OKCANCEL | MB_ICONQUESTION;
    ++text;
  } else if (text[0] == L'2' || text[0] == 2) {
    style = MB_YESNO | MB_ICONQUESTION;
    ++text;
  }
  answer = MessageBoxW(NULL, text, captionOf(run), style);
  /* Only Cancel or No stop; OK, Yes, or a box that failed to show (0) go on. */
  return answer != IDCANCEL && answer != IDNO;
}

static int silentRun(Run *run, const WCHAR *folder) {
  SfxAsk ask;
  Outcome outcome;
  if (wcslen(folder) >= MAX_PATH) return EXIT_USAGE;
  wcscpy(run->folder, folder);
  trimSeparator(run->folder);
  ask.overwrite = silentOverwrite;
  ask.password = silentPassword;
  ask.context = run;
  /* Always overwrite. Unlike the dialog, a silent run shows no message, checks no free space and
     runs no command. */
  ask.overwriteMode = 1;
  outcome = extractAll(run, &ask);
  return outcome.failed || outcome.cancelled ? EXIT_FAILED : EXIT_OK;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showMode) {
  /* Static, so the large Run lives off the stack and starts zeroed, with window and silentPassword
     NULL. none, also zeroed, is used when the archive has no settings block: empty texts and no
     options. */
  static Run run;
  static SfxSettings none;
  WCHAR self[MAX_PATH], temp[MAX_PATH];
  int argc = 0, result;
  LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  /* A NULL argv, when the command line cannot be split, means an interactive run. */
  BOOL silent = argv && argc >= 2 && wcscmp(argv[1], L"--silent") == 0;
  const WCHAR *name;

  if (silent) SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (!GetModuleFileNameW(NULL, self, MAX_PATH) || !sfxOpen(&run.archive, self)) {
    if (!silent)
      MessageBoxW(NULL, L"This program holds no readable archive.", L"Self-extracting Archive",
                  MB_OK | MB_ICONSTOP);
    return EXIT_FAILED;
  }
  run.settings = run.archive.hasSettings ? &run.archive.settings : &none;

  if (silent) {
    static char password[256];
    /* argc counts the program name: "--silent FOLDER" gives 3 and "--silent FOLDER --password P"
       gives 5. */
    if (argc != 3 && !(argc == 5 && wcscmp(argv[3], L"--password") == 0)) return EXIT_USAGE;
    if (argc == 5) {
      /* The password goes on as UTF-8 bytes, as the dialog sends it. */
      WideCharToMultiByte(CP_UTF8, 0, argv[4], -1, password, sizeof password, NULL, NULL);
      run.silentPassword = password;
    }
    result = silentRun(&run, argv[2]);
    sfxClose(&run.archive);
    return result;
  }

  tempFolder(temp, MAX_PATH);
  /* Example: defaultDir "><\Setup" with temp "C:\Temp" gives "C:\Temp\Setup". An empty defaultDir
     falls back to the temp folder itself. */
  expandMarker(run.settings->defaultDir, temp, run.folder, MAX_PATH);
  if (!run.folder[0]) wcscpy(run.folder, temp);
  trimSeparator(run.folder);
  /* run is static and zeroed, and at most size-1 characters are copied, so command stays
     terminated. */
  wcsncpy(run.command, run.settings->commandLine, sizeof run.command / sizeof run.command[0] - 1);
  /* SFX_OVERWRITE_NEVER wins when both flags are set. */
  run.overwriteMode = (run.settings->options & SFX_OVERWRITE_NEVER)    ? 2
                      : (run.settings->options & SFX_OVERWRITE_ALWAYS) ? 1
                                                                       : 0;
  if (!confirmMessage(&run)) {
    sfxClose(&run.archive);
    return EXIT_OK;
  }

  name = wcsrchr(self, L'\\');
  name = name ? name + 1 : self;
  if ((run.settings->options & SFX_AUTO_RUN) && name[0] == L'!') {
    /* Started as "!name.exe": extract to the proposed folder and run. */
    SfxAsk ask;
    Outcome outcome;
    ask.overwrite = askOverwrite;
    ask.password = askPassword;
    ask.context = &run;
    ask.overwriteMode = run.overwriteMode;
    /* No dialog exists here, so window is NULL and extractAll shows no progress. There is no
       free-space check, and only failures are reported. */
    outcome = extractAll(&run, &ask);
    if (outcome.failed) report(&run, &outcome);
    else if (!outcome.cancelled) runCommand(&run);
    /* The exit code ignores a cancel: only failed entries give EXIT_FAILED. */
    result = outcome.failed ? EXIT_FAILED : EXIT_OK;
  } else {
    /* Returns the code mainProc passes to EndDialog, or -1 if the dialog cannot be created. */
    result = (int)DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), NULL, mainProc,
                                  (LPARAM)&run);
  }
  sfxClose(&run.archive);
  LocalFree(argv);
  return result;
}
