#pragma once
// XMLBuilder: XML text one element per line, for the 3MF parts.
//
// The text starts with <?xml version="1.0" encoding="UTF-8"?>. Each element line is indented by one
// blank per open ancestor and ends with "\n". open() writes <name attributes> and a later close() the
// matching </name> at the same indentation; leaf() writes <name attributes/>; textElement() writes
// <name attributes>text</name> on one line. Attributes are written in the order given as
// ` name="value"`.
//
// Values and text are escaped: & < > " ' as &amp; &lt; &gt; &quot; &apos;; tab, line feed and carriage
// return stay; every other control character (U+0000..U+001F, U+007F..U+009F) and the non-characters
// U+FFFE and U+FFFF, which XML cannot carry, are dropped.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyptane {

class XMLBuilder {
public:
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };

    XMLBuilder();

    void open(std::string_view name, std::span<const Attribute> attributes = {});
    void open(std::string_view name, std::initializer_list<Attribute> attributes) {
        open(name, std::span<const Attribute>(attributes.begin(), attributes.size()));
    }
    void leaf(std::string_view name, std::span<const Attribute> attributes);
    void leaf(std::string_view name, std::initializer_list<Attribute> attributes) {
        leaf(name, std::span<const Attribute>(attributes.begin(), attributes.size()));
    }
    void textElement(std::string_view name, std::initializer_list<Attribute> attributes, std::string_view text);
    void close();

    // Closes every open element and hands over the text.
    std::string finish();
    void reserve(size_t bytes) { text_.reserve(bytes); }

    static void appendEscaped(std::string& out, std::string_view text);

private:
    void startTag(std::string_view name, std::span<const Attribute> attributes);

    std::string text_;
    std::vector<std::string> open_;
};

}  // namespace glyptane
