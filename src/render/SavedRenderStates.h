// The render states a world effect's drawing changes, read before it draws and written
// back afterwards, so that the scene around it keeps its own.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

#include "platform/d3d9/d3d9.h"

class SavedRenderStates {
public:
    static constexpr std::size_t kMaxStates = 12;

    SavedRenderStates(IDirect3DDevice9* device, std::initializer_list<D3DRENDERSTATETYPE> states)
        : device_(device) {
        for (D3DRENDERSTATETYPE state : states) {
            if (count_ == kMaxStates) break;
            saved_[count_].state = state;
            device_->GetRenderState(state, &saved_[count_].value);
            ++count_;
        }
    }

    void Restore() const {
        for (std::size_t i = 0; i < count_; ++i) device_->SetRenderState(saved_[i].state, saved_[i].value);
    }

private:
    struct Entry {
        D3DRENDERSTATETYPE state{};
        DWORD value = 0;
    };
    IDirect3DDevice9* device_;
    std::array<Entry, kMaxStates> saved_{};
    std::size_t count_ = 0;
};
