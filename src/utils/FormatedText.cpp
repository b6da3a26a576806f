/*
 * Builds the text by appending to two separate lists, one of runs and one of pictures.
 */
#include "utils/FormatedText.h"

namespace ks {

FormatedText& FormatedText::addText(const std::string& text)
{
    Run run;
    run.text = text;
    runs.push_back(run);
    return *this;
}

FormatedText& FormatedText::addText(const std::string& text, int align)
{
    Run run;
    run.text = text;
    run.align = align;
    runs.push_back(run);
    return *this;
}

FormatedText& FormatedText::addLine(const std::string& text, int align, float fontSize, float lineHeight, float indent)
{
    // Filled by position, so the values must keep the order of Run's fields.
    runs.push_back(Run{text, align, fontSize, lineHeight, indent, fw::Color(1.0f, 1.0f, 1.0f)});
    return *this;
}

FormatedText& FormatedText::addGap(float height)
{
    // The gap comes from the line height alone; the blank only gives the run a line.
    return addLine(" ", 0, 13.0f, height, 0.0f);
}

FormatedText& FormatedText::addPicture(int id, const glm::vec2& offset, const glm::vec2& size, int align)
{
    // Picture holds align before offset and size, unlike the parameters.
    pictures.push_back(Picture{id, align, offset, size});
    return *this;
}

} // namespace ks
