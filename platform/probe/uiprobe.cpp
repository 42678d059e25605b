/*
 * A test probe that drives the UI through files in one folder. Modal forms, message boxes, file,
 * folder and color dialogs are answered from lines of an "answers" file, and each answer is
 * recorded in "dialogs.txt". On each timer tick the probe writes "status.txt" and runs one new
 * whole line of the "commands" file. Components are found by name across forms, and registered
 * TProbeKind objects read, set and click them. The constructor takes over the dialog service, the
 * folder picker and the modal hook, and the destructor puts them back.
 */
#include "platform/probe/uiprobe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/sys/sysfile.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uidrag.h"
#include "platform/ui/uilayout.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uishell.h"
#include "platform/ui/uistatusbar.h"
#include "platform/ui/uistdctrls.h"
#include "platform/ui/uitreeview.h"

void RegisterLayerProbeKinds(std::vector<std::unique_ptr<TProbeKind>>& kinds);
std::string ProbeListRow(TListItem* item);

namespace {

// ---- texts ----

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A word of a written line: as it is when it can be read back as one word, else in quotes.
std::string Word(const std::string& s) {
    // An empty string is never plain: it is written as two quotes, which ProbeWords reads back as
    // one empty word.
    bool plain = !s.empty();
    for (char c : s)
        if (IsBlank(c) || c == '"' || c == '\\' || c == '\n' || c == '\r') plain = false;
    return plain ? s : ProbeQuoted(s);
}

bool ParseInt(const std::string& s, int& n) {
    const char* end = s.data() + s.size();
    // The whole text must be the number: "12x", " 12" and "" fail, and a leading minus is
    // accepted.
    auto [p, ec] = std::from_chars(s.data(), end, n);
    return !s.empty() && ec == std::errc() && p == end;
}

std::string ProbeTrim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && (IsBlank(s[b - 1]) || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// A value given alone on a line: its quotes and escapes read when it is quoted.
std::string Unquote(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        // Only the first word counts, so `"a b"` gives `a b` while `"a" "b"` gives just `a`.
        std::vector<std::string> words = ProbeWords(s);
        return words.empty() ? std::string() : words[0];
    }
    return s;
}

// ---- kinds ----

std::vector<std::unique_ptr<TProbeKind>>& Kinds() {
    // Built on first use, so the layer's kinds come first and kinds added later by
    // RegisterProbeKind sit behind them, where ProbeKindOf looks first.
    static std::vector<std::unique_ptr<TProbeKind>> kinds = [] {
        std::vector<std::unique_ptr<TProbeKind>> k;
        RegisterLayerProbeKinds(k);
        return k;
    }();
    return kinds;
}

// ---- names ----

// A component owned by `root`, or by one of the components it owns.
TComponent* FindIn(TComponent* root, const std::string& name) {
    if (!root || name.empty()) return nullptr;
    // A name owned directly wins; otherwise the search goes depth first through owned components
    // in their order.
    if (TComponent* c = root->FindComponent(name)) return c;
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (TComponent* c = FindIn(root->Components(i), name)) return c;
    return nullptr;
}

TCustomForm* FormNamed(const std::string& name) {
    const std::vector<TCustomForm*>& forms = TCustomForm::Forms();
    // The latest of that name: a dialog made again is the one open now.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (ProbeFormName(*it) == name || (*it)->Name == name) return *it;
    return nullptr;
}

TStatusBar* MainStatusBar(TCustomForm* form) {
    for (int i = 0; form && i < form->ComponentCount(); ++i)
        if (auto* bar = dynamic_cast<TStatusBar*>(form->Components(i))) return bar;
    return nullptr;
}

const char* ResultName(int id) {
    switch (id) {
        case IDOK:
            return "IDOK";
        case IDCANCEL:
            return "IDCANCEL";
        case IDYES:
            return "IDYES";
        case IDNO:
            return "IDNO";
        // Any other id, such as one from a retry or abort set, is written as IDOK.
        default:
            return "IDOK";
    }
}

int DefaultAnswer(uint32_t flags) {
    // The low four bits pick the button set. For example MB_YESNO with MB_DEFBUTTON2 gives IDNO,
    // and MB_OK or any unlisted set gives IDOK.
    uint32_t buttons = flags & 0x0F;
    bool second = flags & MB_DEFBUTTON2;
    if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) return second ? IDNO : IDYES;
    if (buttons == MB_OKCANCEL) return second ? IDCANCEL : IDOK;
    return IDOK;
}

// The first button below `parent` that is its form's default (or cancel) button.
TButton* FormButton(TWinControl* parent, bool cancel) {
    // The search is depth first through the control tree, following parents rather than owners. A
    // disabled default or cancel button is passed over.
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* w = dynamic_cast<TWinControl*>(parent->Controls(i));
        if (!w) continue;
        if (auto* b = dynamic_cast<TButton*>(w))
            if (b->Enabled() && (cancel ? b->Cancel : b->Default)) return b;
        if (TButton* b = FormButton(w, cancel)) return b;
    }
    return nullptr;
}

void Warn(const std::string& text) {
    std::fprintf(stderr, "probe: %s\n", text.c_str());
}

}  // namespace

// ---- texts ----

std::string ProbeText(const std::string& s) {
    // Only newline, carriage return, tab and backslash are escaped, which keeps any text on one
    // written line. Quotes are left to ProbeQuoted.
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ProbeQuoted(const std::string& s) {
    std::string out = "\"";
    // Quotes are escaped after ProbeText has run. For example, a"b followed by a newline becomes
    // "a\"b\n" in quotes, and ProbeWords turns that back into the original.
    for (char c : ProbeText(s)) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// For example, ("item", 2, true, "x") gives "item 2 sel=1 x".
std::string ProbeItemLine(const char* word, int index, bool selected, const std::string& text) {
    return std::string(word) + " " + std::to_string(index) + (selected ? " sel=1 " : " sel=0 ") +
           ProbeText(text);
}

std::vector<std::string> ProbeWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0, n = line.size();
    // Outside quotes, blanks, CR and LF split words. A quote toggles quoting anywhere inside a
    // word, so ab"c d" is the single word `abc d`. An unclosed quote runs to the end of the line.
    while (i < n) {
        while (i < n && (IsBlank(line[i]) || line[i] == '\r' || line[i] == '\n')) ++i;
        if (i >= n) break;
        std::string word;
        bool quoted = false;
        for (; i < n; ++i) {
            char c = line[i];
            if (!quoted && (IsBlank(c) || c == '\r' || c == '\n')) break;
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            // Escapes are read only inside quotes, and a backslash that ends the line is kept as
            // it is.
            if (quoted && c == '\\' && i + 1 < n) {
                char e = line[++i];
                word += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                continue;
            }
            word += c;
        }
        words.push_back(word);
    }
    return words;
}

// ---- kinds ----

void RegisterProbeKind(std::unique_ptr<TProbeKind> kind) {
    // A null kind is dropped rather than stored.
    if (kind) Kinds().push_back(std::move(kind));
}

const TProbeKind* ProbeKindOf(TComponent* c) {
    if (!c) return nullptr;
    const auto& kinds = Kinds();
    // The latest kind that describes the component wins, so a kind registered later overrides an
    // earlier, more general one.
    for (auto it = kinds.rbegin(); it != kinds.rend(); ++it)
        if ((*it)->Describes(c)) return it->get();
    return nullptr;
}

std::vector<std::string> ProbeDumpLines(TComponent* c) {
    std::vector<std::string> lines;
    if (!c) return lines;
    const TProbeKind* kind = ProbeKindOf(c);
    // A component that is neither a control nor a menu item reports invisible and enabled. A timer
    // reports only its enabled state.
    bool visible = false, enabled = true;
    std::string text;
    if (auto* control = dynamic_cast<TControl*>(c)) {
        visible = control->Visible();
        enabled = control->Enabled();
        text = control->Caption();
    } else if (auto* item = dynamic_cast<TMenuItem*>(c)) {
        visible = item->Visible();
        enabled = item->Enabled();
        text = item->Caption();
    } else if (auto* timer = dynamic_cast<TTimer*>(c)) {
        enabled = timer->Enabled();
    }
    // The kind may replace the caption read above with text of its own.
    if (kind) kind->Text(c, text);
    // The six common lines always come in this order, and the kind's extra lines follow them.
    lines.push_back(std::string("class ") + c->ClassName());
    lines.push_back("name " + (dynamic_cast<TCustomForm*>(c)
                                   ? ProbeFormName(static_cast<TCustomForm*>(c))
                                   : c->Name));
    lines.push_back(std::string("visible ") + (visible ? "1" : "0"));
    lines.push_back(std::string("enabled ") + (enabled ? "1" : "0"));
    lines.push_back(std::string("checked ") + (kind && kind->Checked(c) ? "1" : "0"));
    lines.push_back("text " + ProbeText(text));
    if (kind) kind->Dump(c, lines);
    return lines;
}

// ---- scripted answers ----

int ApplyModalAnswer(TCustomForm* form, const TModalAnswer& answer) {
    // Each control takes its value and its click as the probe gives them.
    for (const auto& [name, value] : answer.Values) {
        // Names are looked up only among the form's direct components. An unknown name, or one
        // with no kind, is skipped without notice.
        TComponent* c = form->FindComponent(name);
        if (const TProbeKind* kind = ProbeKindOf(c)) kind->SetValue(c, value);
    }
    TComponent* button = form->FindComponent(answer.Button);
    if (const TProbeKind* kind = ProbeKindOf(button)) kind->Click(button);
    // The result is whatever modal result the click left behind, which stays mrNone if nothing
    // closed the form.
    return form->ModalResult();
}

// ---- names ----

std::string ProbeFormName(const TCustomForm* form) {
    std::string name = form ? form->ClassName() : "";
    // For example, class TOptionsForm gives "OptionsForm", and a null form gives "".
    if (!name.empty() && name[0] == 'T') name.erase(0, 1);
    return name;
}

TCustomForm* ProbeTopForm() {
    // A modal form on top wins. Otherwise the last visible form is used, or null when none is
    // shown.
    if (!TCustomForm::ModalForms().empty()) return TCustomForm::ModalForms().back();
    std::vector<TCustomForm*> visible = TCustomForm::VisibleForms();
    return visible.empty() ? nullptr : visible.back();
}

TComponent* ProbeFind(const std::string& name, TCustomForm* mainForm) {
    // "Form.Name" searches that form alone. For example, "Options.Ok" looks for Ok only under the
    // latest form named Options.
    if (size_t dot = name.find('.'); dot != std::string::npos) {
        TCustomForm* form = FormNamed(name.substr(0, dot));
        return form ? FindIn(form, name.substr(dot + 1)) : nullptr;
    }
    // For a bare name the order is: the main form itself, its components, a form of that name,
    // then the top form.
    if (mainForm && ProbeFormName(mainForm) == name) return mainForm;
    if (TComponent* c = FindIn(mainForm, name)) return c;
    if (TCustomForm* form = FormNamed(name)) return form;
    TCustomForm* top = ProbeTopForm();
    // The top form is skipped when it is the main form, which was already searched.
    return top && top != mainForm ? FindIn(top, name) : nullptr;
}

// ---- the answerers' seats ----

class TUiProbe::Services : public TDialogService, public TFolderPicker {
  public:
    explicit Services(TUiProbe* probe) : FProbe(probe) {}
    bool FileDialog(TCustomForm*, const TOpenDialog&, bool save, std::string& path) override {
        std::vector<std::string> paths;
        if (!FProbe->AnswerFiles(save ? "SaveDialog" : "OpenDialog", paths)) return false;
        // AnswerFiles returns true only when at least one path remains, so front() has an element.
        path = paths.front();
        return true;
    }
    bool FileDialogFiles(TCustomForm*, const TOpenDialog& dialog, bool save,
                         std::vector<std::string>& paths) override {
        if (!FProbe->AnswerFiles(save ? "SaveDialog" : "OpenDialog", paths)) return false;
        // A dialog that takes one file gives the first of several.
        if (!(dialog.Options & ofAllowMultiSelect)) paths.resize(1);
        return true;
    }
    int MessageBox(TCustomForm* owner, const std::string& text, const std::string& caption,
                   uint32_t flags) override {
        return FProbe->AnswerMessageBox(owner, text, caption, flags);
    }
    bool ColorDialog(TCustomForm*, bool, TColor& color) override {
        return FProbe->AnswerColor(color);
    }
    bool Browse(TCustomForm*, const std::string&, const std::string&,
                std::string& chosen) override {
        std::vector<std::string> paths;
        if (!FProbe->AnswerFiles("FolderDialog", paths)) return false;
        chosen = paths.front();
        return true;
    }

    // The constructor fills these, and the destructor installs them again.
    TDialogService* PreviousDialogs = nullptr;
    TFolderPicker* PreviousPicker = nullptr;

  private:
    TUiProbe* FProbe;
};

// ---- the probe ----

std::unique_ptr<TUiProbe> TUiProbe::FromEnvironment(TCustomForm* mainForm, const char* variable,
                                                    bool timer) {
    const char* folder = std::getenv(variable);
    // An unset or empty variable means no probe is made.
    if (!folder || !*folder) return nullptr;
    return std::make_unique<TUiProbe>(mainForm, folder, timer);
}

TUiProbe::TUiProbe(TCustomForm* mainForm, const std::string& folder, bool timer)
    : FMain(mainForm), FFolder(folder), FServices(std::make_unique<Services>(this)) {
    // The trailing slash lets file names be appended directly: "/tmp/p" becomes "/tmp/p/", so
    // answers are read from "/tmp/p/answers".
    if (FFolder.empty() || FFolder.back() != '/') FFolder += '/';
    FServices->PreviousDialogs = &DialogService();
    FServices->PreviousPicker = FolderPicker();
    SetDialogService(FServices.get());
    SetFolderPicker(FServices.get());
    // While the probe lives, every modal form goes to AnswerForm instead of waiting for a user.
    TCustomForm::SetModalHook([this](TCustomForm* form) { return AnswerForm(form); });
    if (timer) {
        // The timer has no owner, so the probe deletes it. It fires Tick every 500 ms.
        FTimer = new TTimer(nullptr);
        FTimer->SetInterval(500);
        FTimer->SetOnTimer([this](TObject*) { Tick(); });
    }
}

TUiProbe::~TUiProbe() {
    // The timer goes first so that no Tick runs during teardown. Then the hook and the saved
    // services are put back.
    delete FTimer;
    TCustomForm::SetModalHook(nullptr);
    SetDialogService(FServices->PreviousDialogs);
    SetFolderPicker(FServices->PreviousPicker);
}

void TUiProbe::AddDumpLines(TComponent* c,
                            std::function<void(std::vector<std::string>& lines)> lines) {
    // Several functions may be registered for the same component, and WriteDump calls each of them
    // in turn.
    FDumpLines.emplace_back(c, std::move(lines));
}

void TUiProbe::SetCommand(const std::string& word, TCommand command) {
    // A word set here is looked up before the built-in commands, so it can replace one of the same
    // name.
    FCommands[word] = std::move(command);
}

// ---- answers ----

bool TUiProbe::NextAnswer(const std::vector<std::string>& key, Answer& answer) {
    TStringList lines;
    // The file is read again on every call, so the harness may append answers while the program
    // runs.
    if (!lines.LoadFromFile(FFolder + "answers")) return false;
    // Used marks are kept by line index, so each line answers at most one dialog.
    if (FUsedAnswers.size() < size_t(lines.Count())) FUsedAnswers.resize(size_t(lines.Count()));
    for (int i = 0; i < lines.Count(); ++i) {
        if (FUsedAnswers[size_t(i)]) continue;
        const std::string& line = lines.Strings(i);
        std::vector<std::string> words = ProbeWords(line);
        // The key must equal the line's first words exactly. The words after them become the
        // answer.
        if (words.size() < key.size()) continue;
        bool match = true;
        for (size_t k = 0; k < key.size() && match; ++k) match = words[k] == key[k];
        if (!match) continue;
        FUsedAnswers[size_t(i)] = true;
        answer.Words.assign(words.begin() + std::ptrdiff_t(key.size()), words.end());
        // The text after the key's words, for the paths of a file dialog.
        size_t pos = 0;
        // The key's words are walked over in the raw line so that Rest keeps the tabs and quotes
        // that ProbeWords would strip. For example, "OpenDialog /a b<tab>/c" gives Rest "/a
        // b<tab>/c".
        for (size_t k = 0; k < key.size(); ++k) {
            while (pos < line.size() && IsBlank(line[pos])) ++pos;
            if (pos < line.size() && line[pos] == '"') {
                pos = line.find('"', pos + 1);
                pos = pos == std::string::npos ? line.size() : pos + 1;
            }
            while (pos < line.size() && !IsBlank(line[pos])) ++pos;
        }
        answer.Rest = ProbeTrim(line.substr(pos));
        return true;
    }
    return false;
}

namespace {
using TScreenPointOf = std::function<bool(TWinControl*, int, int, TPoint&)>;

// The field a label names: the nearest window on its line to its right that is no captioned
// control or spin button (an edit, a combo box), else the one just below it (a list; not a
// memo, whose lines follow at once).
TWinControl* FieldBeside(TCustomLabel* label) {
    TWinControl* parent = label->Parent();
    TWinControl *beside = nullptr, *below = nullptr;
    // The label's vertical middle decides what counts as the same line. For example, top 10 and
    // height 20 give 20, which a window at top 12 with height 22 covers.
    int middle = label->Top() + label->Height() / 2;
    int bottom = label->Top() + label->Height();
    for (int i = 0; parent && i < parent->ControlCount(); ++i) {
        auto* w = dynamic_cast<TWinControl*>(parent->Controls(i));
        // Hidden windows, captioned controls, containers, spin buttons and password edits cannot
        // be the named field.
        if (!w || !w->Visible() || BearsText(w) || w->ControlCount() > 0 ||
            std::string(w->PeerKind()) == "UpDown")
            continue;
        if (auto* edit = dynamic_cast<TEdit*>(w); edit && edit->PasswordChar) continue;
        // To be beside the label, a window must start at or right of the label's right edge and
        // cover its middle; the leftmost such window is kept.
        if (w->Left() >= label->Left() + label->Width() && middle >= w->Top() &&
            middle < w->Top() + w->Height()) {
            if (!beside || w->Left() < beside->Left()) beside = w;
        } else if (!dynamic_cast<TMemo*>(w) && w->Top() >= bottom - 2 &&
                   w->Top() <= bottom + label->Height() &&
                   w->Left() <= label->Left() + label->Width() &&
                   w->Left() + w->Width() > label->Left()) {
            if (!below || w->Top() < below->Top()) below = w;
        }
    }
    return beside ? beside : below;
}

std::string ScreenRect(const TScreenPointOf& at, TWinControl* origin, int x, int y, int w, int h) {
    TPoint p;
    // An empty result means the point could not be mapped to the screen, and callers then write no
    // rectangle.
    if (!at(origin, x, y, p)) return std::string();
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(w) + " " +
           std::to_string(h);
}

void LabelLines(TWinControl* parent, const std::string& path, const TScreenPointOf& at,
                std::vector<std::string>& lines) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible()) continue;
        if (auto* label = dynamic_cast<TCustomLabel*>(c)) {
            // Each visible label gets this line even when no screen mapping is given.
            lines.push_back("label " + path + c->Name + " " + ProbeQuoted(label->DrawnText()));
            const std::string rect =
                at ? ScreenRect(at, parent, c->Left(), c->Top(), c->Width(), c->Height())
                   : std::string();
            // A field is paired only when the label itself has a screen rectangle.
            TWinControl* field = rect.empty() ? nullptr : FieldBeside(label);
            if (field) {
                // The field's height is the larger of its actual and natural height, so a field
                // squeezed shorter than it needs reports what it needs.
                std::string f = ScreenRect(at, field, 0, 0, field->Width(),
                                           std::max(field->Height(), field->NaturalSize().cy));
                if (!f.empty())
                    lines.push_back("pair " + path + c->Name + " " + rect + " " + field->Name +
                                    " " + f);
            } else if (!rect.empty() && !label->DrawnText().empty()) {
                // A text on its own (the mini window's rates) is measured against the same
                // text elsewhere.
                lines.push_back("text " + path + c->Name + " " + rect + " " +
                                ProbeQuoted(label->DrawnText()));
            }
        }
        // Each panel that has text and a shown rectangle is written like a standalone text.
        if (auto* bar = dynamic_cast<TStatusBar*>(c); bar && at)
            if (auto* peer = bar->PeerAs<TStatusBarPeer>())
                for (int k = 0; k < bar->Panels.Count(); ++k) {
                    TRect r = peer->ShownPanelRect(k);
                    std::string rect =
                        r.IsEmpty() || bar->Panels[k]->Text().empty()
                            ? std::string()
                            : ScreenRect(at, bar, r.Left, r.Top, r.Width(), r.Height());
                    if (!rect.empty())
                        lines.push_back("text " + path + c->Name + ".Panel" + std::to_string(k) +
                                        " " + rect + " " + ProbeQuoted(bar->Panels[k]->Text()));
                }
        // Every child window is walked with the path extended, for example "Options." plus
        // "Panel1.", giving names like Options.Panel1.Label2.
        if (auto* w = dynamic_cast<TWinControl*>(c)) LabelLines(w, path + c->Name + ".", at, lines);
    }
}
}  // namespace

bool TUiProbe::WriteLayout(TCustomForm* form) {
    if (!form) return false;
    std::string shot = FFolder + "shot";
    // An old shot file is removed so that the wait below sees only the harness's new one.
    sys::DeleteFile(shot.c_str());
    // A value the answer has just set is drawn on the desktop's next frames: a few turns of the
    // loop let them come before the screenshot is asked for.
    for (int i = 0; i < 5; ++i) {
        Application()->ProcessMessages();
        usleep(50000);
    }
    std::vector<std::string> lines = {"form " + ProbeFormName(form) + " " +
                                      std::to_string(++FLayouts)};
    for (const std::string& f : LayoutFaults(form)) lines.push_back("fault " + ProbeText(f));
    LabelLines(form, ProbeFormName(form) + ".", ScreenPointOf, lines);
    lines.push_back("end");
    sys::FileHandle f =
        sys::OpenFile((FFolder + "layout.txt").c_str(), sys::OpenMode::ReadWriteAlways, O_APPEND);
    if (f == sys::kNoFile) return false;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    sys::WriteAt(f, text.data(), int64_t(text.size()), -1);
    sys::CloseFile(f);
    // Bounded: a harness that takes no screenshot costs 20 s, not a hang.
    for (int i = 0; i < 400 && access(shot.c_str(), F_OK) != 0; ++i) {
        Application()->ProcessMessages();
        usleep(50000);
    }
    // The file is removed again so that the next layout's wait starts clean.
    sys::DeleteFile(shot.c_str());
    return true;
}

void TUiProbe::Record(const std::string& line) {
    sys::FileHandle f =
        sys::OpenFile((FFolder + "dialogs.txt").c_str(), sys::OpenMode::ReadWriteAlways, O_APPEND);
    if (f == sys::kNoFile) return;
    std::string text = line + "\n";
    sys::WriteAt(f, text.data(), int64_t(text.size()), -1);
    sys::CloseFile(f);
}

bool TUiProbe::ApplyStep(TCustomForm* form, const std::string& name, const std::string* value) {
    // The form is searched first, then the probe's cross-form lookup, so "Other.Name" also works.
    TComponent* c = FindIn(form, name);
    if (!c) c = ProbeFind(name, FMain);
    const TProbeKind* kind = ProbeKindOf(c);
    // A value sets the control and no value clicks it. A failure only warns, and the caller goes
    // on.
    bool done = kind && (value ? kind->SetValue(c, *value) : kind->Click(c));
    if (!done)
        Warn(std::string(form->ClassName()) + ": cannot " + (value ? "set " : "click ") + name);
    return done;
}

int TUiProbe::AnswerForm(TCustomForm* form) {
    // The key is the full class name, with its T, unlike the names that ProbeFormName gives.
    std::string key = form->ClassName();
    auto open = [form] { return form->ModalResult() == mrNone; };
    std::string closedBy;
    bool answered = false;
    Answer answer;
    // Further lines are taken only while the form stays open, so a refused close reads the next
    // matching line.
    while (open() && NextAnswer({key}, answer)) {
        answered = true;
        const std::vector<std::string>& w = answer.Words;
        // Step words are "click Name", "layout", "Name=value", or a bare name that is clicked to
        // close the form.
        for (size_t i = 0; i < w.size() && open(); ++i) {
            if (w[i] == "click" && i + 1 < w.size()) {
                ApplyStep(form, w[++i], nullptr);
            } else if (w[i] == "layout") {
                WriteLayout(form);
            } else if (size_t eq = w[i].find('='); eq != std::string::npos) {
                std::string value = w[i].substr(eq + 1);
                ApplyStep(form, w[i].substr(0, eq), &value);
            } else {
                // The closing button; when the form's own check refuses, the next line follows.
                ApplyStep(form, w[i], nullptr);
                if (!open()) closedBy = w[i];
            }
        }
    }
    // Without a line the default button closes it; after lines that all failed, Cancel does.
    if (open() && !answered)
        if (TButton* b = FormButton(form, false)) {
            b->Click();
            if (!open()) closedBy = b->Name;
        }
    // The cancel button is tried whenever the form is still open, whether lines failed or the
    // default button did not close it; Close comes last.
    if (open())
        if (TButton* b = FormButton(form, true)) {
            b->Click();
            if (!open()) closedBy = b->Name;
        }
    if (open()) {
        form->Close();
        closedBy = "close";
    }
    // A form closed by a "click" or a set value leaves closedBy empty, and it is then recorded as
    // "close".
    if (closedBy.empty()) closedBy = "close";
    Record(key + " -> " + closedBy);
    // A form left at mrNone after Close reports mrCancel to the caller.
    return form->ModalResult() == mrNone ? mrCancel : form->ModalResult();
}

int TUiProbe::AnswerMessageBox(TCustomForm*, const std::string& text, const std::string& caption,
                               uint32_t flags) {
    // The MessageKey hook may give a steadier key than the caption; when it gives none, the
    // caption is used.
    std::string key = MessageKey ? MessageKey(text, caption) : std::string();
    if (key.empty()) key = caption;
    int result = DefaultAnswer(flags);
    uint32_t buttons = flags & 0x0F;
    // While the probe is closing the program, yes/no questions default to yes unless an answer
    // line says otherwise.
    if (FExiting && (buttons == MB_YESNO || buttons == MB_YESNOCANCEL)) result = IDYES;
    Answer answer;
    // A line such as `MessageBox Confirm IDNO` answers this. The key is matched as one word, so a
    // caption with spaces must be quoted in the answers file.
    if (NextAnswer({"MessageBox", key}, answer) && !answer.Words.empty()) {
        const std::string& a = answer.Words[0];
        if (a == "IDYES")
            result = IDYES;
        else if (a == "IDNO")
            result = IDNO;
        else if (a == "IDOK")
            result = IDOK;
        else if (a == "IDCANCEL")
            result = IDCANCEL;
        else
            Warn("MessageBox " + key + ": unknown answer " + a);
    }
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%x", flags);
    // The key is quoted only when it would not read back as one word.
    Record("MessageBox " + Word(key) + " " + hex + " " + ProbeQuoted(text) + " -> " +
           ResultName(result));
    return result;
}

bool TUiProbe::AnswerFiles(const std::string& key, std::vector<std::string>& paths) {
    paths.clear();
    Answer answer;
    // Rest is split on tabs, and each piece is trimmed and unquoted; empty pieces are dropped. For
    // example, `"/a b"<tab>/c` gives "/a b" and "/c". An answer of "Cancel" or no text gives no
    // paths.
    if (NextAnswer({key}, answer) && !answer.Rest.empty() && answer.Rest != "Cancel") {
        size_t from = 0;
        for (size_t tab; (tab = answer.Rest.find('\t', from)) != std::string::npos; from = tab + 1)
            paths.push_back(Unquote(ProbeTrim(answer.Rest.substr(from, tab - from))));
        paths.push_back(Unquote(ProbeTrim(answer.Rest.substr(from))));
        std::erase(paths, std::string());
    }
    std::string given;
    // ProbeText escapes tabs inside paths, so the joining tabs are the only raw ones in the
    // record.
    for (const std::string& p : paths) given += (given.empty() ? "" : "\t") + ProbeText(p);
    Record(key + " -> " + (paths.empty() ? std::string("Cancel") : given));
    return !paths.empty();
}

bool TUiProbe::AnswerColor(TColor& color) {
    Answer answer;
    bool chosen = false;
    if (NextAnswer({"ColorDialog"}, answer) && !answer.Words.empty()) {
        const std::string& a = answer.Words[0];
        unsigned rgb = 0;
        // Only exactly "#rrggbb" is taken. For example, "#ff8000" gives RGB(255, 128, 0); anything
        // else counts as Cancel.
        if (a.size() == 7 && a[0] == '#') {
            auto [p, ec] = std::from_chars(a.data() + 1, a.data() + 7, rgb, 16);
            if (ec == std::errc() && p == a.data() + 7) {
                color = RGB(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
                chosen = true;
            }
        }
    }
    char given[16] = "Cancel";
    // The record is built from the colour's parts, so a chosen colour is always written back in
    // lowercase hex.
    if (chosen)
        std::snprintf(given, sizeof(given), "#%02x%02x%02x", GetRValue(color), GetGValue(color),
                      GetBValue(color));
    Record(std::string("ColorDialog -> ") + given);
    return chosen;
}

// ---- ticks ----

std::string TUiProbe::StatusText() const {
    std::string s = "tick " + std::to_string(FTicks) + "\n";
    // The tick line always comes first, and OwnStatus replaces everything after it.
    if (OwnStatus) return s + OwnStatus();
    s += std::string("startup ") + (Startup && Startup() ? "1" : "0") + "\n";
    s += std::string("visible ") + (FMain && FMain->Visible() ? "1" : "0") + "\n";
    s += "caption " + ProbeText(FMain ? FMain->Caption() : std::string()) + "\n";
    std::string panels;
    if (TStatusBar* bar = MainStatusBar(FMain))
        for (int i = 0; i < bar->Panels.Count(); ++i)
            panels += (i ? "|" : "") + ProbeText(bar->Panels[i]->Text());
    s += "panels " + panels + "\n";
    // A drag of the user's under way, so that a harness moving the real pointer knows that the
    // control has taken the gesture as one.
    if (TControl* source = DragSource()) s += "drag " + Word(source->Name) + "\n";
    if (StatusLines) {
        std::vector<std::string> lines;
        StatusLines(lines);
        for (const std::string& line : lines) s += line + "\n";
    }
    // Each row of Rows gets one line, numbered from 0.
    if (Rows)
        for (int i = 0; i < Rows->Items.Count(); ++i)
            s += "row " + std::to_string(i) + " " + ProbeListRow(Rows->Items[i]) + "\n";
    return s;
}

void TUiProbe::WriteStatus() {
    std::string text = StatusText();
    // The file is replaced whole on each tick, so it holds only the latest status.
    sys::ReplaceFileContents((FFolder + "status.txt").c_str(), text.data(), int64_t(text.size()));
}

void TUiProbe::Tick() {
    // The count and status update even while a command is running.
    ++FTicks;
    WriteStatus();
    // A command that opened a dialog is still running: the next waits for it.
    if (FInCommand) return;
    FInCommand = true;
    RunNextCommand();
    std::string close = FFolder + "close";
    // The close file is deleted first so that it is handled once. FExiting makes yes/no boxes
    // shown during the exit answer yes.
    if (sys::PathExists(close.c_str())) {
        sys::DeleteFile(close.c_str());
        FExiting = true;
        if (Exit)
            Exit();
        else if (FMain)
            FMain->Close();
        FExiting = false;
    }
    FInCommand = false;
}

void TUiProbe::RunNextCommand() {
    std::string path = FFolder + "commands";
    // Reading starts at FCommandOffset, so each line runs once, and at most one line runs per
    // tick.
    sys::FileHandle f = sys::OpenFile(path.c_str(), sys::OpenMode::ReadExisting);
    if (f == sys::kNoFile) return;
    int64_t size = sys::FileSize(f);
    std::string text;
    if (size > FCommandOffset) {
        text.resize(size_t(size - FCommandOffset));
        int64_t n = sys::ReadAt(f, text.data(), int64_t(text.size()), FCommandOffset);
        // A short read shrinks the text to what actually came.
        text.resize(n > 0 ? size_t(n) : 0);
    }
    sys::CloseFile(f);
    // Only a whole line: the harness may be writing the rest of it.
    size_t end = text.find('\n');
    if (end == std::string::npos) return;
    // The offset moves past the newline, so a blank line also uses up a tick.
    FCommandOffset += int64_t(end + 1);
    std::string line = ProbeTrim(text.substr(0, end));
    // A failed command is only warned about and is not run again.
    if (!line.empty() && !RunCommand(line)) Warn("command failed: " + line);
}

bool TUiProbe::ClickComponent(TComponent* c) {
    const TProbeKind* kind = ProbeKindOf(c);
    return kind && kind->Click(c);
}

bool TUiProbe::Drag(int index) {
    TTreeNode* node = Nodes ? Nodes->Items.Item(index) : nullptr;
    // A drag needs the Nodes tree and at least one selected row in Rows.
    if (!node || !Rows || Rows->SelCount() == 0) return false;
    node->MakeVisible();
    // A point on the node's row, as the tree itself finds nodes (the window knows its scroll).
    int limit = std::max(Nodes->Height(), Nodes->ItemHeight * Nodes->Items.Count());
    int y = 0;
    while (y < limit && Nodes->GetNodeAt(4, y) != node) y += 2;
    if (y >= limit) return false;
    Rows->BeginDrag(true, 0);
    // The drag goes on only if the drag system took Rows as its source.
    if (DragSource() != Rows) return false;
    bool accepted = DragMoveTo(Nodes, 4, y);
    // The drag is always ended as dropped; the result is whether the tree accepted the move.
    Rows->EndDrag(true);
    return accepted;
}

bool TUiProbe::WriteDump(const std::string& name) {
    // The name becomes part of a file name: only a component's name may.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return false;
    TComponent* c = ProbeFind(name, FMain);
    if (!c) return false;
    std::vector<std::string> lines = ProbeDumpLines(c);
    for (auto& [component, extra] : FDumpLines)
        if (component == c && extra) extra(lines);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return sys::ReplaceFileContents((FFolder + "dump-" + name + ".txt").c_str(), text.data(),
                                    int64_t(text.size()));
}

bool TUiProbe::RunCommand(const std::string& line) {
    std::vector<std::string> words = ProbeWords(line);
    if (words.empty()) return true;
    std::string word = words[0];
    std::vector<std::string> args(words.begin() + 1, words.end());
    // Commands set through SetCommand are checked before the built-in words.
    if (auto it = FCommands.find(word); it != FCommands.end()) return it->second(args);
    int n = 0;
    if (word == "click" && args.size() == 1) return ClickComponent(ProbeFind(args[0], FMain));
    // "select N" alone picks row N of Rows. The two-word form "select Name N" acts on the named
    // component and needs N of at least zero.
    if (word == "select" && args.size() == 1 && ParseInt(args[0], n)) {
        const TProbeKind* kind = ProbeKindOf(Rows);
        return kind && kind->SelectRow(Rows, n);
    }
    if ((word == "select" || word == "dblclick" || word == "page") && args.size() == 2 &&
        ParseInt(args[1], n) && n >= 0) {
        TComponent* c = ProbeFind(args[0], FMain);
        const TProbeKind* kind = ProbeKindOf(c);
        if (!kind) return false;
        if (word == "select") return kind->SelectRow(c, n);
        if (word == "dblclick") return kind->DblClickRow(c, n);
        return kind->SelectPage(c, n);
    }
    if (word == "node" && args.size() == 1 && ParseInt(args[0], n)) {
        // The index is looked up in the Nodes tree's items, and a missing tree or node fails.
        TTreeNode* node = Nodes ? Nodes->Items.Item(n) : nullptr;
        if (!node) return false;
        Nodes->UserSelect(node);
        return true;
    }
    if (word == "rename" && args.size() == 2 && ParseInt(args[0], n)) {
        TTreeNode* node = Nodes ? Nodes->Items.Item(n) : nullptr;
        if (!node) return false;
        Nodes->UserEdited(node, args[1]);
        return true;
    }
    if (word == "drag" && args.size() == 1 && ParseInt(args[0], n)) return Drag(n);
    if (word == "closebox" && args.empty() && FMain) {
        FMain->Close();
        return true;
    }
    if (word == "dump" && args.size() == 1) return WriteDump(args[0]);
    if (word == "layout" && args.size() == 1) {
        auto* form = dynamic_cast<TCustomForm*>(ProbeFind(args[0], FMain));
        return form && WriteLayout(form);
    }
    // An unknown word, or one with the wrong number of arguments, fails, and RunNextCommand warns
    // about it.
    return false;
}
