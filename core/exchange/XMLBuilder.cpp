/*
 * Builds XML by appending to one string, while a stack of open element names supplies both the
 * indentation and the closing tags. Each opening tag goes through startTag, which leaves it
 * unfinished so that the caller can end it as a parent, an empty element or a text element. Only
 * attribute values and text are escaped; element and attribute names go out as given, so callers
 * must pass valid ones.
 */
#include "core/exchange/XMLBuilder.h"

#include "core/exchange/ExportText.h"

namespace glyptane {

XMLBuilder::XMLBuilder() { text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"; }

// Copies whole runs rather than single characters: in "a<b" the "<" at 1 flushes "a", adds "&lt;"
// and restarts the run at 2, and the last flush adds "b".
void XMLBuilder::appendEscaped(std::string& out, std::string_view text) {
    size_t plain = 0;  // start of the run of characters copied as they are
    auto flush = [&](size_t end) { out.append(text.data() + plain, end - plain); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        // most text is printable ASCII without markup characters
        if (byte >= 0x20 && byte < 0x7F && byte != '&' && byte != '<' && byte != '>' && byte != '"' && byte != '\'') {
            ++i;
            continue;
        }
        const size_t start = i;
        const char32_t c = exportText::next(text, i);
        const char* replacement = nullptr;
        switch (c) {
            case '&': replacement = "&amp;"; break;
            case '<': replacement = "&lt;"; break;
            case '>': replacement = "&gt;"; break;
            case '"': replacement = "&quot;"; break;
            case '\'': replacement = "&apos;"; break;
            case '\t': case '\n': case '\r': continue;
            default:
                // Continuing leaves plain where it is, so the character stays in the current run.
                if (!exportText::isControl(c) && c != 0xFFFE && c != 0xFFFF) continue;
                replacement = "";
        }
        flush(start);
        out += replacement;
        plain = i;
    }
    flush(text.size());
}

void XMLBuilder::startTag(std::string_view name, std::span<const Attribute> attributes) {
    text_.append(open_.size(), ' ');
    text_ += '<';
    text_ += name;
    for (const Attribute& attribute : attributes) {
        text_ += ' ';
        text_ += attribute.name;
        text_ += "=\"";
        appendEscaped(text_, attribute.value);
        text_ += '"';
    }
}

void XMLBuilder::open(std::string_view name, std::span<const Attribute> attributes) {
    // The tag is written before the push, so an element is not counted among its own ancestors.
    startTag(name, attributes);
    text_ += ">\n";
    open_.emplace_back(name);
}

void XMLBuilder::leaf(std::string_view name, std::span<const Attribute> attributes) {
    startTag(name, attributes);
    text_ += "/>\n";
}

void XMLBuilder::textElement(std::string_view name, std::initializer_list<Attribute> attributes,
                             std::string_view text) {
    startTag(name, std::span<const Attribute>(attributes.begin(), attributes.size()));
    text_ += '>';
    appendEscaped(text_, text);
    text_ += "</";
    text_ += name;
    text_ += ">\n";
}

void XMLBuilder::close() {
    if (open_.empty()) return;
    std::string name = std::move(open_.back());
    // Popping first restores the depth at which the opening tag was written.
    open_.pop_back();
    text_.append(open_.size(), ' ');
    text_ += "</";
    text_ += name;
    text_ += ">\n";
}

std::string XMLBuilder::finish() {
    while (!open_.empty()) close();
    return std::move(text_);
}

}  // namespace glyptane
