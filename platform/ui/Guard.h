#pragma once
// The boundary of every user action: exceptions never cross Qt's event loop.
//
// A rule that refuses an operation shows its own box and throws
// tdv::SilentAbort; the action ends there and nothing more is shown. An
// engine error (tdv::db::EngineError) ends the action with one error box
// ("Erreur" / "Error") carrying the engine's message; any other exception
// with one box carrying its text. The event loop goes on in every case.
//
//   connectAction(btnSave, &QPushButton::clicked, this, [this] { save(); });
//   if (!guarded([&] { table.post(); })) return;  // refused: already reported

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace tdv::ui {

// Runs `action`; true when it completed, false when it threw (the exception
// has been reported as above).
bool guarded(const std::function<void()> &action);

// Reports an exception caught at a boundary (see above). Null does nothing.
void handleException(std::exception_ptr error);
// Reports the exception being handled; call only inside a catch block.
void handleCurrentException();

// Engine errors and unexpected exceptions pass through this reporter before
// their box is shown (the data layer plugs the error log in). Empty: none.
using ErrorReporter = std::function<void(const QString &message)>;
void setErrorReporter(ErrorReporter reporter);

namespace detail {
template <typename F, typename... Args> void invokeSlot(F &f, Args &&...args)
{
    if constexpr (std::is_invocable_v<F &, Args...>)
        std::invoke(f, std::forward<Args>(args)...);
    else
        std::invoke(f);
}
} // namespace detail

// Connects `signal` to `functor` (called with the signal's arguments, or with
// none) so that the slot runs inside guarded(). `context` ends the connection
// when it dies, as with QObject::connect.
template <typename Signal, typename Functor>
QMetaObject::Connection connectAction(const typename QtPrivate::FunctionPointer<Signal>::Object *sender,
                                      Signal signal, const QObject *context, Functor &&functor,
                                      Qt::ConnectionType type = Qt::AutoConnection)
{
    return QObject::connect(
        sender, signal, context,
        [f = std::forward<Functor>(functor)](auto &&...args) mutable {
            guarded([&] { detail::invokeSlot(f, std::forward<decltype(args)>(args)...); });
        },
        type);
}

// Same, with a member function of `receiver` as the slot.
template <typename Signal, typename Receiver, typename R, typename... SlotArgs>
QMetaObject::Connection connectAction(const typename QtPrivate::FunctionPointer<Signal>::Object *sender,
                                      Signal signal, Receiver *receiver, R (Receiver::*slot)(SlotArgs...),
                                      Qt::ConnectionType type = Qt::AutoConnection)
{
    return connectAction(
        sender, signal, receiver,
        [receiver, slot](auto &&...args) {
            if constexpr (sizeof...(SlotArgs) == 0)
                (receiver->*slot)();
            else
                (receiver->*slot)(std::forward<decltype(args)>(args)...);
        },
        type);
}

} // namespace tdv::ui
