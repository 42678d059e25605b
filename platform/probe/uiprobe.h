// The probe: a test hook through which a harness watches and drives a program over its models,
// in a folder the program is given (Q_CLIENT_PROBE). It writes status.txt on a timer of its own,
// appends one line to dialogs.txt for every dialog that closes, answers the dialogs from the
// lines of answers, applies the lines of commands one a tick as a user's actions, writes
// dump-<Name>.txt on request and closes the program when a file named close appears.
// Texts are written on one line: a line break as \n, a backslash as \\, and a double quote
// inside quotes as \".
//
// Each control kind reports and takes its own state through a TProbeKind; the layer registers
// its kinds, and a library above it registers those it adds. The main window registers its own
// status lines and commands.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uiclasses.h"

class TCustomForm;
class TListView;
class TTreeView;
class TWinControl;
class TTimer;

// ---- texts on one line ----

// A line break as \n, a carriage return as \r, a tab as \t and a backslash as \\.
std::string ProbeText(const std::string& s);
// The same in double quotes, with a double quote as \".
std::string ProbeQuoted(const std::string& s);
// One line of a kind's list: "<word> <index> sel=<0|1> <text>" (items, pages).
std::string ProbeItemLine(const char* word, int index, bool selected, const std::string& text);
// The words of a line: blanks separate words; a double-quoted part (also after the "=" of
// Name="a b") keeps its blanks and reads \", \\, \n, \r and \t.
std::vector<std::string> ProbeWords(const std::string& line);

// ---- control kinds ----

// How the probe reads and drives one kind of component, through the model's own input
// methods, so that the program's handlers run as for a user. Each operation returns false when
// the kind has no such thing or the argument does not fit.
class TProbeKind {
  public:
    virtual ~TProbeKind() = default;
    virtual bool Describes(TComponent* c) const = 0;
    // The "checked" head line.
    virtual bool Checked(TComponent* c) const {
        (void)c;
        return false;
    }
    // The "text" head line, when it is not the control's caption (a memo's lines).
    virtual bool Text(TComponent* c, std::string& text) const {
        (void)c;
        (void)text;
        return false;
    }
    // The kind's own dump lines, after the head lines.
    virtual void Dump(TComponent* c, std::vector<std::string>& lines) const {
        (void)c;
        (void)lines;
    }
    // An answer's Name=value: "0"/"1" for a check box, text for an edit, "#<i>" for an item,
    // page, row or node, "+<row>"/"-<row>" to check or clear a row's box, ...
    virtual bool SetValue(TComponent* c, const std::string& value) const {
        (void)c;
        (void)value;
        return false;
    }
    virtual bool Click(TComponent* c) const {
        (void)c;
        return false;
    }
    virtual bool SelectRow(TComponent* c, int row) const {
        (void)c;
        (void)row;
        return false;
    }
    virtual bool DblClickRow(TComponent* c, int row) const {
        (void)c;
        (void)row;
        return false;
    }
    virtual bool SelectPage(TComponent* c, int index) const {
        (void)c;
        (void)index;
        return false;
    }
};

// Registers a kind for the life of the process. The kinds registered last are asked first, so
// a kind of a library above the layer comes before the layer's own base kinds.
void RegisterProbeKind(std::unique_ptr<TProbeKind> kind);
// For registering a kind beside its class: `static TProbeKindRegistration reg(...)`.
struct TProbeKindRegistration {
    explicit TProbeKindRegistration(std::unique_ptr<TProbeKind> kind) {
        RegisterProbeKind(std::move(kind));
    }
};
// The kind that describes `c`; null for a component the probe knows only by its head lines.
const TProbeKind* ProbeKindOf(TComponent* c);

// The lines of `dump <Name>`: class, name, visible, enabled, checked and text, then the kind's
// own lines.
std::vector<std::string> ProbeDumpLines(TComponent* c);

// ---- scripted answers ----

// A scripted answer to a modal form, as a user would give it: controls named by their Name
// take values as the probe's answers give them (an edit or static text its text, a memo its
// lines, a check box or radio button "1" or "0", a combo "#<item>", ...), then the control
// named Button is clicked, so that the form's own handlers and checks run.
struct TModalAnswer {
    std::vector<std::pair<std::string, std::string>> Values;
    std::string Button;
};
// Applies the answer to the form; returns the form's modal result afterwards (mrNone when its
// checks kept it open). A name the form does not have is skipped.
int ApplyModalAnswer(TCustomForm* form, const TModalAnswer& answer);

// ---- names ----

// A form's name for the probe: its class without the leading "T" ("TfrmJob": "frmJob").
std::string ProbeFormName(const TCustomForm* form);
// The open form on top: the innermost modal form, else the last shown of the visible ones.
TCustomForm* ProbeTopForm();
// The component a name means: "<Form>.<Name>" inside that form; a form's own name; a bare name
// the main form's component, else that of the topmost open form. Null when none.
TComponent* ProbeFind(const std::string& name, TCustomForm* mainForm);

// ---- the probe ----

class TUiProbe {
  public:
    // A probe over `mainForm` in the folder named by the variable; null when it is unset or
    // empty (normal use). `timer` as for the constructor.
    static std::unique_ptr<TUiProbe> FromEnvironment(TCustomForm* mainForm,
                                                     const char* variable = "Q_CLIENT_PROBE",
                                                     bool timer = true);
    // Installs the answerers for forms, message boxes and file, folder and colour dialogs, and
    // (with `timer`) a timer of 500 ms that calls Tick.
    TUiProbe(TCustomForm* mainForm, const std::string& folder, bool timer = true);
    ~TUiProbe();
    TUiProbe(const TUiProbe&) = delete;
    TUiProbe& operator=(const TUiProbe&) = delete;
    const std::string& Folder() const { return FFolder; }

    // ---- what the main window registers ----
    // The "startup <0|1>" line.
    std::function<bool()> Startup;
    // The main window's own status lines, after "panels".
    std::function<void(std::vector<std::string>& lines)> StatusLines;
    // The whole status text after the "tick" line, in place of the probe's lines, for a window
    // whose harness reads a layout of its own (the tracker's status texts and console).
    std::function<std::string()> OwnStatus;
    // The list whose rows status.txt shows as "row" lines, which "select <row>" selects and
    // whose selected rows "drag" drops.
    TListView* Rows = nullptr;
    // The tree of "node", "rename" and "drag".
    TTreeView* Nodes = nullptr;
    // The message-table key of a message box's text; empty when the text is not from the table
    // (the box is then keyed by its caption).
    std::function<std::string(const std::string& text, const std::string& caption)> MessageKey;
    // "close": the exit command; while it runs, its question (a Yes/No message box without an
    // answer line) is answered Yes. Without one the main form is closed.
    std::function<void()> Exit;
    // Where a point of a control lies on the screen; with it the layout step writes, for each
    // label with a field on its line to its right, both rectangles on the screen ("pair"
    // lines), so that a harness can measure the drawn texts in its screenshot.
    std::function<bool(TWinControl* control, int x, int y, TPoint& screen)> ScreenPointOf;
    // Further dump lines of one component (the status bar's drawn gauge).
    void AddDumpLines(TComponent* c, std::function<void(std::vector<std::string>& lines)> lines);
    // A command word of the program's own, or one that replaces the probe's: gets the words
    // after the first; false when they do not fit.
    using TCommand = std::function<bool(const std::vector<std::string>& args)>;
    void SetCommand(const std::string& word, TCommand command);

    // ---- running ----
    // One tick: status.txt, then the next whole line of commands, then close.
    void Tick();
    // Runs one command line now; false when it is unknown or its target is missing.
    bool RunCommand(const std::string& line);
    int Ticks() const { return FTicks; }
    // The status text as the next tick writes it (with the current tick number).
    std::string StatusText() const;

    // ---- the answerers (installed by the constructor) ----
    int AnswerForm(TCustomForm* form);
    int AnswerMessageBox(TCustomForm* owner, const std::string& text, const std::string& caption,
                         uint32_t flags);
    // `key`: "OpenDialog", "SaveDialog", "FolderDialog"; true with the answer's paths.
    bool AnswerFiles(const std::string& key, std::vector<std::string>& paths);
    bool AnswerColor(TColor& color);

  private:
    class Services;
    struct Answer {
        std::vector<std::string> Words;  // after the key
        std::string Rest;                // the line after its key
    };
    // The next unused line of `answers` whose first words are `key` (marked used).
    bool NextAnswer(const std::vector<std::string>& key, Answer& answer);
    void Record(const std::string& line);
    // One step of a form's answer: a setting (with a value) or a click.
    bool ApplyStep(TCustomForm* form, const std::string& name, const std::string* value);
    void WriteStatus();
    void RunNextCommand();
    bool WriteDump(const std::string& name);
    // Appends the form's layout to layout.txt: a "form <Name> <n>" head, a "fault" line for
    // each break of the layout rule, a "label <path> <text as drawn>" line for each shown
    // label, and "end"; then keeps the form on the screen (pumping its events) until the
    // harness, having taken its screenshot, leaves a file named "shot" (at most 20 s).
    bool WriteLayout(TCustomForm* form);
    bool Drag(int node);
    bool ClickComponent(TComponent* c);

    TCustomForm* FMain;
    std::string FFolder;
    std::unique_ptr<Services> FServices;
    TTimer* FTimer = nullptr;
    int FTicks = 0;
    int FLayouts = 0;
    bool FInCommand = false;
    bool FExiting = false;
    int64_t FCommandOffset = 0;
    std::vector<bool> FUsedAnswers;
    std::map<std::string, TCommand> FCommands;
    std::vector<std::pair<TComponent*, std::function<void(std::vector<std::string>&)>>> FDumpLines;
};
