#pragma once
// Every global setting of the program saved when a test starts and put back
// when it ends: the installation (folders, network settings, language), the
// session (user, open folder, window state words), the common configuration,
// the company parameters and the user settings, with what their loaders set
// outside the variables (the translator's language, the tool tips' font and
// colours). ProgramFolderTest holds one, so a test may set or load any of
// them without leaking into the next test.

#include <functional>
#include <vector>

namespace tdv::test {

class SavedGlobals {
public:
    SavedGlobals();
    ~SavedGlobals() { restore(); }
    SavedGlobals(const SavedGlobals &) = delete;
    SavedGlobals &operator=(const SavedGlobals &) = delete;

    // Puts every global back as it was when this object was made.
    void restore() const;

private:
    template <typename T> void keep(T &global)
    {
        restorers_.push_back([&global, saved = global] { global = saved; });
    }
    std::vector<std::function<void()>> restorers_;
};

} // namespace tdv::test
