// The variable store of the evaluator: names in upper case to slot numbers,
// values by slot. Slot 0 is never used; the value array grows 10 slots at a
// time. Forgetting a name makes the slot of the most recently added
// remaining name the last one handed out, so slots are never shared.

#include "platform/formula/Calcul.h"

#include "NumberText.h"

#include <atomic>

namespace {
quint64 nextGeneration()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}
} // namespace

TText::TText() : m_generation(nextGeneration()) {}
TText::~TText() = default;

bool TText::VarExists(const QString &name) const
{
    return m_index.contains(name.toUpper());
}

void TText::GetVar(const QString &name, QString &value) const
{
    int slot = slotOf(name);
    value = slot > 0 ? m_values[slot].text : QString();
}

QString TText::GetVar(const QString &name) const
{
    QString value;
    GetVar(name, value);
    return value;
}

int TText::slotOf(const QString &name) const
{
    return m_index.value(name.toUpper(), 0);
}

void TText::SetVar(const QString &name, const QString &value)
{
    const QString key = name.toUpper();
    int slot = m_index.value(key, 0);
    if (slot == 0) {
        slot = ++m_lastSlot;
        if (slot >= m_values.size())
            m_values.resize(m_values.size() + 10 * ((slot - int(m_values.size())) / 10 + 1));
        m_index.insert(key, slot);
        m_generation = nextGeneration();
    }
    Slot &s = m_values[slot];
    s.text = value;
    s.numberState = 0;
}

void TText::FreeVar(const QString &name)
{
    auto it = m_index.find(name.toUpper());
    if (it == m_index.end())
        return;
    Slot &s = m_values[it.value()];
    s.text.clear();
    s.numberState = 0;
    m_index.erase(it);
    m_generation = nextGeneration();
    int last = 0;
    for (int slot : std::as_const(m_index))
        last = std::max(last, slot);
    m_lastSlot = last;
}

bool TText::slotNumber(int slot, long double &number) const
{
    const Slot &s = m_values[slot];
    if (s.numberState == 0) {
        QStringView v(s.text);
        while (!v.isEmpty() && v.front() == QLatin1Char(' '))
            v = v.mid(1);
        s.numberState = tdv::formula::detail::readNumber(v, s.number) ? 1 : 2;
    }
    number = s.number;
    return s.numberState == 1;
}
