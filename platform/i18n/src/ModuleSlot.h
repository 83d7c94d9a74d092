#pragma once
// The process-wide slot of a loaded text or picture module: the main program
// owns the module it loaded; a library adopts the main program's by handle.

#include <QtGlobal>
#include <memory>

namespace tdv::i18n {

template <class T> class ModuleSlot {
public:
    quintptr install(std::unique_ptr<T> module)
    {
        owned_ = std::move(module);
        current_ = owned_.get();
        return handle();
    }
    void unload()
    {
        current_ = nullptr;
        owned_.reset();
    }
    quintptr handle() const { return reinterpret_cast<quintptr>(current_); }
    void adopt(quintptr handle)
    {
        const auto *module = reinterpret_cast<const T *>(handle);
        if (module == owned_.get())
            return;
        owned_.reset();
        current_ = module;
    }
    const T *current() const { return current_; }

private:
    std::unique_ptr<T> owned_;
    const T *current_ = nullptr;
};

} // namespace tdv::i18n
