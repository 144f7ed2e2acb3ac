// A process-wide service with a built-in default that the start-up or a test can replace.
#pragma once

namespace tarn {

template <class Interface, class Default> class Replaceable {
public:
    Interface& Get() { return installed_ ? *installed_ : fallback_; }
    void Install(Interface* service) { installed_ = service; } // nullptr: the default again

private:
    Interface* installed_ = nullptr;
    Default fallback_;
};

} // namespace tarn
