#pragma once
// Single-handler events: one callable per event and object, which code can read, save, replace
// and call (chaining), unlike multicast signals. One handler type serves every event; what an
// event passes travels in EventArgs, by reference, so handlers can change keys, characters and
// the accept flag.
#include <QChar>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace kt {

// Shift state bits of key and mouse events.
enum ShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};

// Close actions of a form's OnClose.
enum TCloseAction : int { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

struct EventArgs {
    QObject* sender = nullptr;
    int key = 0;          // OnKeyDown/OnKeyUp: virtual-key code (kt::VK_*); set to 0 to swallow
    QChar ch;             // OnKeyPress: the character; set to QChar() (0) to swallow
    unsigned shift = 0;   // ShiftFlag bits
    bool accept = true;   // allow/accept flags (OnChanging, OnCloseQuery, OnDeleteClick ...)
    int action = 0;       // OnClose: TCloseAction
    int button = 0;       // mouse: 0 left, 1 right, 2 middle
    int x = 0, y = 0;     // mouse: position in the sender's client coordinates
    QObject* target = nullptr; // a second object (the control a lookup is for ...)
    QVariant value;       // event-specific value (a new page index, a style ...)
};

// A saved, replaceable, callable event handler. Copies share identity: a handler read back from
// an event compares equal to the one installed. Handlers made with Method() for the same object
// and member function compare equal even when made separately (the object/code pair of a
// method pointer), so a hook list can tell "already hooked".
class Handler {
public:
    using Fn = std::function<void(EventArgs&)>;

    Handler() = default;
    template <class F, class = std::enable_if_t<std::is_invocable_v<F&, EventArgs&> &&
                                                !std::is_same_v<std::decay_t<F>, Handler>>>
    Handler(F&& fn, const void* tag = nullptr) : impl_(std::make_shared<Impl>()) {
        impl_->fn = Fn(std::forward<F>(fn));
        impl_->data = tag;
    }

    // A member function of an object. When T is a QObject the call is skipped once the object
    // is gone.
    template <class T> static Handler Method(T* obj, void (T::*m)(EventArgs&)) {
        Handler h;
        h.impl_ = std::make_shared<Impl>();
        if constexpr (std::is_base_of_v<QObject, T>) {
            QPointer<T> guard(obj);
            h.impl_->fn = [guard, m](EventArgs& a) {
                if (guard) (guard.data()->*m)(a);
            };
        } else {
            h.impl_->fn = [obj, m](EventArgs& a) { (obj->*m)(a); };
        }
        h.impl_->data = obj;
        h.impl_->code.assign(reinterpret_cast<const char*>(&m), sizeof(m));
        return h;
    }

    explicit operator bool() const { return impl_ && impl_->fn; }
    bool assigned() const { return bool(*this); }
    // Calls the handler; an empty handler does nothing.
    void operator()(EventArgs& a) const {
        if (impl_ && impl_->fn) impl_->fn(a);
    }
    // The object of a Method() handler, or the tag given at construction.
    const void* data() const { return impl_ ? impl_->data : nullptr; }
    bool operator==(const Handler& o) const {
        if (impl_ == o.impl_) return true;
        if (!impl_ || !o.impl_) return false;
        return !impl_->code.empty() && impl_->code == o.impl_->code && impl_->data == o.impl_->data;
    }
    bool operator!=(const Handler& o) const { return !(*this == o); }

private:
    struct Impl {
        Fn fn;
        const void* data = nullptr;
        std::string code; // bytes of the member-function pointer (Method only)
    };
    std::shared_ptr<Impl> impl_;
};

// Virtual-key codes carried in EventArgs::key (letters and digits are their upper-case ASCII).
enum VirtualKey : int {
    VK_LBUTTON = 0x01, VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
    VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
    VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F,
    VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
    VK_F1 = 0x70, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
    VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
};

// Qt key (+ keypad modifier) -> virtual-key code; 0 for keys without one.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers mods);
// Virtual-key code -> Qt key (for synthesised key events); Qt::Key_unknown when none.
int QtKeyFromVirtual(int vk);
unsigned ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton);

} // namespace kt

Q_DECLARE_METATYPE(kt::Handler)
