#pragma once
// Functions the host adds to the expression language of report templates
// (amounts in words, day differences...). A function is a name, the types of
// its arguments and a std::function; the engine converts the arguments
// before the call and takes the returned value as the function's result.
// Templates can call nothing else: the language has no access to files,
// processes or the network.
//
//   HostFunction f;
//   f.name = "ENLETTRE";
//   f.arguments = {ArgType::Integer};
//   f.call = [](const QVariantList &a) { return QVariant(numberInFrenchWords(a[0].toLongLong())); };
//   f.declaration = "function ENLETTRE(N: integer): string";
//   f.category = "Extra functions";
//   f.description = "EnLettres returns string";
//   FunctionRegistry::global().add(f);

#include "platform/report/ValueFormat.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>

namespace tdv::report {

enum class ArgType {
    Any,      // passed as it is
    Number,   // double
    Integer,  // qint64, rounded half away from zero
    Text,     // QString, the value's default text
    DateTime, // QDateTime (dates, date-times, day numbers)
    Boolean,  // bool
};

struct HostFunction {
    QString name;
    QList<ArgType> arguments;
    // How many of the arguments are required; -1 = all of them.
    int minArguments = -1;
    // Throwing (any std::exception) reports an expression error naming the
    // function and the template object.
    std::function<QVariant(const QVariantList &args)> call;
    // Instead of call, for functions that write numbers: they get the
    // document's number settings, so that a report has one decimal
    // separator whatever the machine's locale.
    std::function<QVariant(const QVariantList &args, const FormatSettings &settings)> callWithSettings;
    // For the designer's list of functions: the declaration as the
    // designer shows it ("function ENLETTRE(N: integer): string"), the
    // group it is listed under and a line of help.
    QString declaration;
    QString category;
    QString description;
};

class FunctionRegistry {
public:
    // The process-wide registry every report sees.
    static FunctionRegistry &global();

    // Names are compared without regard to case. Refuses (false, with the
    // reason in *error) an empty name, a built-in function's name or a name
    // already registered.
    bool add(const HostFunction &function, QString *error = nullptr);
    bool remove(const QString &name);
    const HostFunction *find(const QString &name) const;
    QList<HostFunction> functions() const;
    void clear();

    // Names of the language's own functions and aggregates.
    static QStringList builtinNames();
    static bool isBuiltin(const QString &name);

private:
    std::map<QString, HostFunction> functions_; // key: upper-case name
};

} // namespace tdv::report
