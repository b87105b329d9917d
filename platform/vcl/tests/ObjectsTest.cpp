// Objects and components: class records, dispatch by message number,
// owners freeing what they own, notifications and the loading states.

#include <thread>

#include "platform/user/Window.h"
#include "platform/vcl/tests/VclTest.h"

namespace {

using Log = std::vector<std::string>;

// Components that note what they are told.
class TNoting : public TComponent {
    VCL_CLASS(TNoting, TComponent)

    TNoting(TComponent* owner, Log* log) : TComponent(owner), log_(log) {}
    // The suffix " unmarked" would show a component reaching its destructor without csDestroying.
    // No expected log contains it, so such a component fails the comparison.
    ~TNoting() override {
        if (log_)
            log_->push_back("freed " + Name() + (ComponentState().Contains(csDestroying) ? "" : " unmarked"));
    }
    // Notes the state before calling the base, so that the log shows what held on entry.
    void Loaded() override {
        log_->push_back("loaded " + Name() + (ComponentState().Contains(csReading) ? " reading" : ""));
        TComponent::Loaded();
    }
    TComponentState stateInBeforeDestruction;

protected:
    // Notes first and calls the base afterwards, which passes the news on to the owned components.
    // That is why an owner stands before its components in the log. News about the component
    // itself is left out.
    void Notification(TComponent* c, TOperation op) override {
        if (log_ && c != this)
            log_->push_back(Name() + (op == opRemove ? " remove " : " insert ") + c->Name());
        TComponent::Notification(c, op);
    }
    // Tells how the freeing began: a component freed directly is still " alive" here, while one
    // freed by its owner has already been marked and is " destroying".
    void BeforeDestruction() override {
        stateInBeforeDestruction = ComponentState();
        if (log_)
            log_->push_back(Name() + (ComponentState().Contains(csDestroying) ? " destroying" : " alive"));
        TComponent::BeforeDestruction();
    }

private:
    // Not owned. The log must outlive the component, whose destructor still writes to it.
    Log* log_;
};

VCL_DEFINE_CLASS(TNoting, TComponent)

TNoting* Named(TComponent* owner, Log* log, const std::string& name) {
    auto* c = new TNoting(owner, log);
    // The constructor has already put the component into its owner, before it had a name. The
    // cases therefore clear the log after setting up.
    c->SetName(name);
    return c;
}

TEST(Components, OwnersNotificationsAndStates) {
    struct Case {
        const char* what;
        std::function<void(Log&)> run;
        Log expected;
    } cases[] = {
        {"an owner frees what it owns, telling nobody of them",
         [](Log& log) {
             TNoting* owner = Named(nullptr, &log, "owner");
             Named(owner, &log, "a");
             Named(owner, &log, "b");
             // Drops what the setting up wrote, so that the expected list covers only the freeing.
             log.clear();
             // The components go in reverse order of creation, b before a, and neither hears of
             // the other's removal because the owner itself is going.
             owner->Free();
         },
         {"owner alive", "b destroying", "freed b", "a destroying", "freed a", "freed owner"}},
        {"a component freed alone tells its owner's components",
         [](Log& log) {
             TNoting* owner = Named(nullptr, &log, "owner");
             Named(owner, &log, "a");
             TNoting* b = Named(owner, &log, "b");
             log.clear();
             b->Free();
             log.push_back("count " + std::to_string(owner->ComponentCount()));
             // Asks with a capital B, since lookup ignores case; "gone" thus means that no
             // spelling of the name is left.
             log.push_back(owner->FindComponent("B") ? "found" : "gone");
             owner->Free();
         },
         {"b alive", "owner remove b", "a remove b", "freed b", "count 1", "gone", "owner alive",
          "a destroying", "freed a", "freed owner"}},
        {"a subscriber of another owner hears of the removal once",
         [](Log& log) {
             TNoting* one = Named(nullptr, &log, "one");
             TNoting* two = Named(nullptr, &log, "two");
             TNoting* watched = Named(one, &log, "watched");
             TNoting* watcher = Named(two, &log, "watcher");
             // Needed because the two have different owners: removal is otherwise told only within
             // the owner of the removed component.
             watcher->FreeNotification(watched);
             log.clear();
             watched->Free();
             one->Free();
             // Splits the log, so that what follows belongs to freeing two. Nothing about watched
             // may appear there, as its subscriber was told already.
             log.push_back("after");
             two->Free();
         },
         {"watched alive", "watcher remove watched", "one remove watched", "freed watched", "one alive",
          "freed one", "after", "two alive", "watcher destroying", "freed watcher", "freed two"}},
        {"inserting tells the owner's components",
         [](Log& log) {
             TNoting* owner = Named(nullptr, &log, "owner");
             Named(owner, &log, "a");
             log.clear();
             // Made without an owner and named first, so that the insertion is logged with a name.
             // After InsertComponent the owner frees it like the others.
             auto* b = new TNoting(nullptr, &log);
             b->SetName("b");
             owner->InsertComponent(b);
             owner->Free();
         },
         {"owner insert b", "a insert b", "owner alive", "b destroying", "freed b", "a destroying", "freed a",
          "freed owner"}},
    };
    for (const Case& c : cases) {
        // A fresh log for each case. Every case frees all it made before returning, so no
        // component is left pointing at it.
        Log log;
        c.run(log);
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST(Components, NamesAreIdentifiersUniqueAmongTheOwnersComponents) {
    Log log;
    TNoting* owner = Named(nullptr, &log, "owner");
    TNoting* a = Named(owner, &log, "first");
    for (const char* bad : {"1st", "with space", "a-b", ""}) {
        if (!*bad)
            continue;
        EXPECT_THROW(a->SetName(bad), EComponentError) << bad;
    }
    TNoting* b = Named(owner, &log, "second");
    // Names that differ only in case count as the same. The refused name must leave the old one in
    // place, as the next check shows.
    EXPECT_THROW(b->SetName("FIRST"), EComponentError);
    EXPECT_EQ(b->Name(), "second");
    EXPECT_EQ(owner->FindComponent("Second"), b);
    owner->Free();
}

// A component that notes its states as a description sets its Mark and as
// it is told it was loaded.
Log* g_probeLog = nullptr;
// Writes to a global log because the reader creates these objects from their class name and passes
// only an owner, which leaves no way to hand one in.
class TProbe : public TComponent {
    VCL_CLASS(TProbe, TComponent)

    explicit TProbe(TComponent* owner) : TComponent(owner) {}
    // The number itself is ignored. What counts is when the setter is called and which states hold
    // at that moment.
    void SetMark(int) { g_probeLog->push_back("mark " + Name() + States()); }
    // The owner's component count shows whether the reading was complete: "of 3" on the very first
    // entry means that all three existed before any was told.
    void Loaded() override {
        g_probeLog->push_back("loaded " + Name() + States() + " of " +
                              std::to_string(Owner()->ComponentCount()));
        TComponent::Loaded();
    }
    // Makes Mark a property that a text description can set, by way of SetMark.
    static void Publish(kn::vcl::TPublished<TProbe>& p) { p.Integer("Mark", &TProbe::SetMark); }

private:
    std::string States() const {
        std::string s;
        if (ComponentState().Contains(csLoading))
            s += " loading";
        if (ComponentState().Contains(csReading))
            s += " reading";
        return s;
    }
};
VCL_DEFINE_CLASS(TProbe, TComponent)

TEST(Components, LoadedOnceEachAfterAllWereReadAndStatesOnlyWhileReading) {
    // This test has no fixture, so it brings up its own driver before any form is made.
    kn::TestDriver driver;
    // The description names its classes as text, so TProbe has to be registered before the reader
    // can create one.
    kn::vcl::RegisterClass(TProbe::StaticClass());
    Log log;
    g_probeLog = &log;
    TForm* root = TCustomForm::CreateNew<TForm>(nullptr);
    kn::vcl::ReadComponentText(root,
                               "object Root: TForm\n"
                               "  object a: TProbe\n    Mark = 1\n  end\n"
                               "  object b: TProbe\n    Mark = 2\n  end\n"
                               "  object c: TProbe\n  end\n"
                               "end\n",
                               "test", nullptr);
    // While properties are set both states hold; by the time of Loaded, reading is over and only
    // loading remains. The component c sets no Mark, so it appears only among the loaded.
    EXPECT_EQ(log, (Log{"mark a loading reading", "mark b loading reading", "loaded a loading of 3",
                        "loaded b loading of 3", "loaded c loading of 3"}));
    EXPECT_FALSE(root->ComponentState().Contains(csLoading));
    EXPECT_FALSE(root->ComponentState().Contains(csReading));
    for (int i = 0; i < root->ComponentCount(); ++i)
        EXPECT_TRUE(root->Components(i)->ComponentState().Empty()) << i;
    // Frees the three probes as well, since the form owns them.
    root->Free();
    g_probeLog = nullptr;
}

// --- Dispatch ---

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;
// Stands in no handler table, so it ends in DefaultHandler, which logs it as "default 3".
constexpr UINT kOther = WM_USER + 3;

// Each handler leaves its own result, 1, 2 or 9, so the result alone tells which of them ran.
class TBase : public TObject {
    VCL_CLASS(TBase, TObject)

    Log log;
    void Ping(TMessage& m) {
        log.push_back("base ping");
        m.Result = 1;
    }
    void Pong(TMessage& m) {
        log.push_back("base pong");
        m.Result = 2;
    }
    void DefaultHandler(TMessage& m) override {
        log.push_back("default " + std::to_string(m.Msg - WM_USER));
        m.Result = 9;
    }
};
// Pairs message numbers with methods. Dispatch goes by this table and not by method names, so a
// handler that is not listed is not called.
VCL_DEFINE_CLASS(TBase, TObject, {kPing, &TBase::Ping}, {kPong, &TBase::Pong})

class TDerived : public TBase {
    VCL_CLASS(TDerived, TBase)

    void Ping(TMessage& m) {
        log.push_back("derived ping");
        // Goes on with the search above the class named here, which finds TBase's handler. It sets
        // 1, and adding 10 afterwards gives the 11 that the test expects.
        Inherited(TDerived::StaticClass(), m);
        m.Result += 10;
    }
};
// Lists only kPing. For kPong the search goes on to the table of TBase.
VCL_DEFINE_CLASS(TDerived, TBase, {kPing, &TDerived::Ping})

TEST(Dispatch, DerivedHandlerWinsBaseHandlesTheRestDefaultHandlerTheUnknown) {
    TDerived d;
    struct Case {
        UINT msg;
        LRESULT result;
        Log log;
    } cases[] = {
        {kPing, 11, {"derived ping", "base ping"}},
        {kPong, 2, {"base pong"}},
        {kOther, 9, {"default 3"}},
    };
    for (const Case& c : cases) {
        d.log.clear();
        TMessage m{c.msg, 0, 0, 0};
        d.Dispatch(m);
        EXPECT_EQ(m.Result, c.result) << c.msg;
        EXPECT_EQ(d.log, c.log) << c.msg;
    }
    EXPECT_EQ(d.ClassName(), "TDerived");
    EXPECT_TRUE(d.InheritsFrom(TBase::StaticClass()));
    EXPECT_FALSE(TBase().InheritsFrom(TDerived::StaticClass()));
    // A base class's handler does not know the derived one.
    TBase b;
    TMessage m{kPing, 0, 0, 0};
    b.Dispatch(m);
    EXPECT_EQ(b.log, Log{"base ping"});
}

class TMessageForm : public TForm {
    VCL_CLASS(TMessageForm, TForm)

    using TForm::TForm;
    Log log;
    void WMPing(TMessage& m) {
        log.push_back("ping " + std::to_string(m.WParam));
        m.Result = 5;
    }
};
VCL_DEFINE_CLASS(TMessageForm, TForm, {kPing, &TMessageForm::WMPing})

LRESULT CALLBACK OutsideProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
// A window procedure gets no data of the caller's, so the earlier procedure and the log have to be
// globals.
WNDPROC g_previous = nullptr;
Log* g_seen = nullptr;
// Notes the ping, then hands every message to the procedure it replaced. Without that call the
// form would get no messages at all.
LRESULT CALLBACK OutsideProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == kPing)
        g_seen->push_back("outside ping " + std::to_string(w));
    return CallWindowProcA(g_previous, hwnd, msg, w, l);
}

TEST_F(VclTest, FormHandlersGetMessagesFromOtherThreadsAndOutsideSubclassesSeeThemFirst) {
    auto* form = TCustomForm::CreateNew<TMessageForm>(Application);
    form->Show();
    HWND h = form->Handle();
    // Joining only makes sure that the message is posted. The handler runs in this thread when it
    // pumps, so the form's log is not shared between threads.
    std::thread([h] { PostMessageA(h, kPing, 7, 0); }).join();
    driver.PumpUntilIdle();
    EXPECT_EQ(form->log, Log{"ping 7"});

    Log seen;
    // Set before the procedure is put on the window, since a ping writes through this pointer
    // without checking it.
    g_seen = &seen;
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OutsideProc)));
    form->log.clear();
    // The 5 is set by the form's handler and has to come back through the outside procedure to the
    // sender.
    EXPECT_EQ(SendMessageA(h, kPing, 8, 0), 5);
    EXPECT_EQ(seen, Log{"outside ping 8"});
    EXPECT_EQ(form->log, Log{"ping 8"});
    // The form keeps working through the outside procedure: its caption,
    // its size and its painting.
    form->SetCaption("Subclassed");
    char text[32] = {};
    GetWindowTextA(h, text, sizeof text);
    EXPECT_STREQ(text, "Subclassed");
    form->SetClientSize(200, 100);
    EXPECT_EQ(form->ClientWidth(), 200);
    // A new window is a new window: the outside procedure is not on it.
    form->RecreateWnd();
    seen.clear();
    // The handle is asked for again, as h belonged to the window that has been replaced.
    SendMessageA(form->Handle(), kPing, 9, 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(form->log.back(), "ping 9");
    // The log it points to is a local that ends with the test.
    g_seen = nullptr;
}

} // namespace
