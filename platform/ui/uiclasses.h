// Components and string lists: the owner tree every form is built from, its loading state and
// removal notices, and the designer's registration list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"

class TObject {
  public:
    virtual ~TObject() = default;
    // The class name as the system spells it ("TButton", "QTabControl"); exact-name tests use it.
    virtual const char* ClassName() const { return "TObject"; }
};

using TComponentState = uint32_t;
constexpr TComponentState csLoading = 1;
constexpr TComponentState csDesigning = 2;
constexpr TComponentState csDestroying = 4;

enum TOperation { opInsert, opRemove };

// A component owns the components created with it as owner and frees them with itself.
class TComponent : public TObject {
  public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    const char* ClassName() const override { return "TComponent"; }

    std::string Name;
    int32_t Tag = 0;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents[size_t(index)]; }
    TComponentState ComponentState() const { return FState; }
    bool IsLoading() const { return FState & csLoading; }
    bool IsDesigning() const { return FState & csDesigning; }
    // Marks the component (and, for a form, everything created with it) as being read from a
    // form; Loaded ends that state.
    void SetLoading() { FState |= csLoading; }
    void SetDesigning(bool on) { FState = on ? (FState | csDesigning) : (FState & ~csDesigning); }
    // Called once the component's properties are all set; clears the loading state.
    virtual void Loaded();
    // Told of components of the same owner being inserted or removed.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // Asks to be told when `AComponent` is freed, whoever its owner is.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);
    TComponent* FindComponent(const std::string& name) const;
    // Frees every owned component, last created first.
    void DestroyComponents();

  private:
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FState = 0;
};

// Calls Loaded on every component owned by `root`, in creation order, then on `root` itself.
void LoadedTree(TComponent* root);

// A list of texts, each with an optional object pointer.
class TStringList : public TObject {
  public:
    const char* ClassName() const override { return "TStringList"; }
    int Count() const { return int(FItems.size()); }
    const std::string& Strings(int index) const { return FItems[size_t(index)]; }
    void SetString(int index, const std::string& s) { FItems[size_t(index)] = s; }
    TObject* Objects(int index) const { return FObjects[size_t(index)]; }
    void SetObject(int index, TObject* o) { FObjects[size_t(index)] = o; }
    int Add(const std::string& s, TObject* o = nullptr);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear();
    void Assign(const TStringList& source);
    // The first index whose text equals `s` without regard to case, or -1.
    int IndexOf(const std::string& s) const;
    // Reads a whole file as lines (CR, LF or CR LF end a line). False when it cannot be read.
    bool LoadFromFile(const std::string& path);
    bool SaveToFile(const std::string& path) const;
    std::string Text() const;  // every line followed by LF
    void SetText(const std::string& text);

  private:
    std::vector<std::string> FItems;
    std::vector<TObject*> FObjects;
};

// The designer's palette registration: the class names put on one page.
struct TRegisteredPage {
    std::string Page;
    std::vector<std::string> Classes;
};
void RegisterComponents(const std::string& page, const std::vector<std::string>& classNames);
const std::vector<TRegisteredPage>& RegisteredComponents();
