#pragma once
// Instruction and status text that mixes lines of different size, alignment and spacing with
// numbered instruction pictures. A plain value: built by appending (each add returns the text,
// so calls chain), copied and compared freely; FormatedPage shows it.
#include "fw/Color.h"

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace ks {

struct FormatedText {
    struct Run {
        // A "\n" inside starts a new line.
        std::string text;
        // 0 left, 1 right, 2 centred.
        int align = 0;
        float fontSize = 13.0f;
        // Vertical advance after each line.
        float lineHeight = 20.0f;
        float indent = 0.0f;
        fw::Color color{1.0f, 1.0f, 1.0f};

        // The colour is not compared.
        bool operator==(const Run& other) const
        {
            return text == other.text && align == other.align && fontSize == other.fontSize &&
                   lineHeight == other.lineHeight && indent == other.indent;
        }
    };

    struct Picture {
        // 0 to 20; others draw nothing.
        int id = 0;
        int align = 0;
        glm::vec2 offset{0.0f, 0.0f};
        glm::vec2 size{0.0f, 0.0f};

        bool operator==(const Picture& other) const = default;
    };

    FormatedText& addText(const std::string& text);
    FormatedText& addText(const std::string& text, int align);
    FormatedText& addLine(const std::string& text, int align, float fontSize, float lineHeight, float indent);
    // An empty line `height` high.
    FormatedText& addGap(float height);
    FormatedText& addPicture(int id, const glm::vec2& offset, const glm::vec2& size, int align);

    bool operator==(const FormatedText& other) const = default;

    std::vector<Run> runs;
    std::vector<Picture> pictures;
};

} // namespace ks
