// A one-line text field over a nine-slice picture. Tapping it (or openKeyboard) starts editing:
// the host's keyboard or text input then reaches insertText, deleteBackward and finishEditing.
// The maximum length counts characters (UTF-8 code points), and typed input never goes past it.
#pragma once

#include <string>

#include "engine/ui/Widget.h"

namespace engine::ui {

// A picture stretched to any size by its nine slices (corners kept, edges and middle stretched).
class Scale9Sprite : public Node {
  public:
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name);
    const char* getDescription() const override { return "Scale9Sprite"; }
    const WidgetImage& getImage() const { return _image; }
    // Insets in picture points; by default a third of each side.
    Rect getCapInsets() const;

  private:
    Scale9Sprite() = default;
    WidgetImage _image;
};

class EditBox;

enum class EditBoxEndAction { UNKNOWN, TAB_TO_NEXT, TAB_TO_PREVIOUS, RETURN };

class EditBoxDelegate {
  public:
    virtual ~EditBoxDelegate();
    virtual void editBoxEditingDidBegin(EditBox*) {}
    virtual void editBoxEditingDidEndWithAction(EditBox*, EditBoxEndAction) {}
    virtual void editBoxTextChanged(EditBox*, const std::string&) {}
    virtual void editBoxReturn(EditBox* editBox) = 0;
};

class EditBox : public Widget {
  public:
    enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
    enum class InputFlag {
        PASSWORD,
        SENSITIVE,
        INITIAL_CAPS_WORD,
        INITIAL_CAPS_SENTENCE,
        INITIAL_CAPS_ALL_CHARACTERS,
        LOWERCASE_ALL_CHARACTERS
    };
    enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO, NEXT };

    static EditBox* create(const Size& size, Scale9Sprite* background);
    ~EditBox() override;
    const char* getDescription() const override { return "EditBox"; }

    void setFont(const std::string& name, float size) {
        _fontName = name;
        _fontSize = size;
    }
    void setFontName(const std::string& name) { _fontName = name; }
    void setFontSize(float size) { _fontSize = size; }
    void setFontColor(const Color4B& color) { _fontColor = color; }
    void setFontColor(const Color3B& c) { _fontColor = Color4B(c.r, c.g, c.b, 255); }
    void setPlaceHolder(const std::string& text) { _placeholder = text; }
    void setPlaceholderFont(const std::string& name, float size) {
        _placeholderFontName = name;
        _placeholderFontSize = size;
    }
    void setPlaceholderFontColor(const Color4B& color) { _placeholderColor = color; }
    void setPlaceholderFontColor(const Color3B& c) { _placeholderColor = Color4B(c.r, c.g, c.b, 255); }
    void setPlaceholderFontSize(float size) { _placeholderFontSize = size; }
    // 0 or less: no limit. Cuts the current text if it is longer.
    void setMaxLength(int characters);
    int getMaxLength() const { return _maxLength; }
    void setInputFlag(InputFlag flag) { _inputFlag = flag; }
    InputFlag getInputFlag() const { return _inputFlag; }
    void setInputMode(InputMode mode) { _inputMode = mode; }
    InputMode getInputMode() const { return _inputMode; }
    void setReturnType(KeyboardReturnType type) { _returnType = type; }
    KeyboardReturnType getReturnType() const { return _returnType; }
    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return _delegate; }

    // Sets the text as it is (the program's own text is not cut).
    void setText(const std::string& text) { _text = text; }
    const std::string& getText() const { return _text; }
    const std::string& getPlaceHolder() const { return _placeholder; }
    const std::string& getFontName() const { return _fontName; }
    float getFontSize() const { return _fontSize; }
    const Color4B& getFontColor() const { return _fontColor; }
    const Color4B& getPlaceholderFontColor() const { return _placeholderColor; }
    Scale9Sprite* getBackground() const { return _background; }

    // Starts editing as if the field were touched (opens the keyboard).
    void openKeyboard();
    bool isEditing() const { return _editing; }
    // Typed input (UTF-8), honouring the maximum length.
    void insertText(const std::string& utf8);
    void deleteBackward();
    // Ends editing; withReturn reports the return key.
    void finishEditing(bool withReturn);

    // The field being edited, if any (the desktop host sends its text input there).
    static EditBox* getActive();
    static void closeActiveKeyboard();

    void onTouchEnded(Touch* touch, Event* event) override;

  protected:
    EditBox() = default;

  private:
    Scale9Sprite* _background = nullptr;
    std::string _text, _placeholder;
    std::string _fontName, _placeholderFontName;
    float _fontSize = 20, _placeholderFontSize = 20;
    Color4B _fontColor = Color4B::WHITE, _placeholderColor = Color4B(127, 127, 127, 255);
    int _maxLength = 0;
    InputFlag _inputFlag = InputFlag::INITIAL_CAPS_ALL_CHARACTERS;
    InputMode _inputMode = InputMode::SINGLE_LINE;
    KeyboardReturnType _returnType = KeyboardReturnType::DEFAULT;
    EditBoxDelegate* _delegate = nullptr;
    bool _editing = false;
};

}  // namespace engine::ui
