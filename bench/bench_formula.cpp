// bench_formula [evaluations]
// Evaluates a 20-term formula over 10 variables 1 000 000 times with one
// evaluator (one variable changed before each evaluation, as a caller walking
// lines would), next to the same expression compiled in C++, and prints the
// time per evaluation and the ratio. Also the first evaluation of a formula
// (a new evaluator each time: the text is parsed too), on 100 000 rounds.
// Target: an evaluation of the 20-term formula under 10 microseconds, and the
// first evaluation of a new formula under 50 microseconds.

#include "platform/formula/Calcul.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

const char *const kFormula =
    "v1*1.5 + v2/2 - v3*v4 + v5*0.25 - v6 + v7*v8/4 + v9*3 - v10 + v1*v2 - v3/5"
    " + v4*v5 - v6*0.1 + v7 - v8*2 + v9/v10 + v1*0.3 - v2*v3 + v4/8 + v5*v6 - v7*0.7";

double compiled(const double *v)
{
    return v[1] * 1.5 + v[2] / 2 - v[3] * v[4] + v[5] * 0.25 - v[6] + v[7] * v[8] / 4 + v[9] * 3 - v[10] +
           v[1] * v[2] - v[3] / 5 + v[4] * v[5] - v[6] * 0.1 + v[7] - v[8] * 2 + v[9] / v[10] + v[1] * 0.3 -
           v[2] * v[3] + v[4] / 8 + v[5] * v[6] - v[7] * 0.7;
}

void setInputs(TText &vars)
{
    for (int k = 1; k <= 10; ++k)
        vars.SetVar(QStringLiteral("v%1").arg(k), tdv::formula::formatNumber(k + 0.5L));
}

} // namespace

int main(int argc, char **argv)
{
    const long rounds = argc > 1 ? std::atol(argv[1]) : 1000000;

    // Compiled C++: the inputs live in memory the compiler cannot see through.
    volatile double inputs[11];
    for (int k = 1; k <= 10; ++k)
        inputs[k] = k + 0.5;
    double copy[11] = {};
    double sum = 0;
    QElapsedTimer t;
    t.start();
    for (long i = 0; i < rounds; ++i) {
        inputs[1] = double(i % 100);
        for (int k = 1; k <= 10; ++k)
            copy[k] = inputs[k];
        sum += compiled(copy);
    }
    const double nativeNs = double(t.nsecsElapsed()) / double(rounds);

    TCalcul calc;
    setInputs(calc.variables());
    calc.setFormula(QString::fromLatin1(kFormula));
    QString result;
    double formulaSum = 0;
    t.restart();
    for (long i = 0; i < rounds; ++i) {
        calc.variables().SetVar(QStringLiteral("V1"), QString::number(i % 100));
        calc.Calculate(0, result);
        formulaSum += result.toDouble();
    }
    const double formulaNs = double(t.nsecsElapsed()) / double(rounds);
    if (calc.error()) {
        std::fprintf(stderr, "formula error: %s\n", qPrintable(calc.errorMessage()));
        return 1;
    }

    const long fresh = rounds / 10 > 0 ? rounds / 10 : 1;
    t.restart();
    for (long i = 0; i < fresh; ++i) {
        TCalcul once;
        setInputs(once.variables());
        once.setFormula(QString::fromLatin1(kFormula));
        once.Calculate(0, result);
    }
    const double freshNs = double(t.nsecsElapsed()) / double(fresh);

    std::printf("20-term formula, %ld evaluations\n", rounds);
    std::printf("  compiled C++            %10.1f ns per evaluation\n", nativeNs);
    std::printf("  formula evaluator       %10.1f ns per evaluation  (ratio %.0fx)\n", formulaNs,
                formulaNs / nativeNs);
    std::printf("  first evaluation        %10.1f ns (parse and evaluate, %ld rounds)\n", freshNs, fresh);
    std::printf("  checksums (C++ / formula): %.6f / %.6f\n", sum, formulaSum);
    std::printf("Target: evaluation under 10000 ns, first evaluation under 50000 ns: %s\n",
                formulaNs < 10000 && freshNs < 50000 ? "met" : "NOT met");
    return 0;
}
