#pragma once
// A drop-down list bound to a variable: each option stands for a value, choosing it stores the
// value, and the button shows the label recorded for the variable's current value, following it
// every frame whoever changes it. T must be copyable, comparable for equality and ordered; the
// variable must outlive the combobox. Main thread only.
#include "ui/Dropdown.h"

#include <map>
#include <memory>
#include <string>

namespace ks {

template <typename T>
class Combobox : public Dropdown {
public:
    Combobox(Rectf& parent, Rectf& clip, const vec2& offset, T& value, ToolbarMenu::Format format)
        : Dropdown(parent, clip, offset, "Select option", format), target(&value), lastValue(value)
    {
    }

    // An option row storing `value`; with showLabel the button shows `label` for that value.
    std::shared_ptr<MenuItem> addOption(const std::string& label, T value, bool showLabel)
    {
        auto row = addItem(label, [this, value] {
            *target = value;
            update();
        });
        if (showLabel)
            setOptionLabel(label, value);
        return row;
    }

    // The first label recorded for a value stays.
    void setOptionLabel(const std::string& label, T value)
    {
        const auto it = labels.emplace(value, label).first;
        if (*target == value)
            setSelectedText(it->second);
    }

    void update() override
    {
        Dropdown::update();
        if (*target == lastValue)
            return;
        lastValue = *target;
        if (const auto it = labels.find(lastValue); it != labels.end())
            setSelectedText(it->second);
        dirty = true;
    }

    T* target;
    T lastValue;
    std::map<T, std::string> labels;
};

} // namespace ks
