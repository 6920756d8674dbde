// Bitmap text buttons: UBmpTextButton is a skinned push button whose face
// is a bitmap stretched to any width (16-pixel caps kept, the middle
// stretched) and whose title is written with a bitmap font of its state
// (normal, pressed, rollover, disabled), or, without one, with an ordinary
// font. A key code underlines its letter in the title and adds the key to
// the tooltip; it is dropped when the interface language changes.
// BitmapFontSet holds the four state fonts, loaded from a skin node's
// "fontNormal", "fontPressed", "fontRollover" and "fontDisabled".
//
// Main thread only.
#pragma once

#include "ui/base/ukeycode.h"
#include "ui/controls/ucontrol.h"
#include "ui/graphics/ufont.h"
#include "ui/translation/translationregistries.h"

#include <string>
#include <utility>
#include <vector>

class UBitmap;
class UBitmapFont;
class UDrawPort;

class BitmapFontSet
{
public:
	enum Slot : int32
	{
		kNormal = 0,
		kPressed = 1,
		kRollover = 2,
		kDisabled = 3,
	};

	BitmapFontSet () = default;
	BitmapFontSet (const BitmapFontSet& other);
	BitmapFontSet& operator= (const BitmapFontSet&) = delete;
	virtual ~BitmapFontSet ();

	/** Each font gets a reference of its own (null clears). */
	void setFont (int32 slot, UBitmapFont* font);
	UBitmapFont* getFont (int32 slot) const { return slot >= 0 && slot < 4 ? fonts[slot] : nullptr; }
	/** The skin's bitmap fonts named by the attributes (attribute name,
	 * value): a missing pressed font takes the normal one, a missing
	 * rollover font the pressed one, a missing disabled font the
	 * rollover one. */
	void load (const std::vector<std::pair<std::string, std::string>>& attributes);
	/** Pressed, else rollover, else normal when enabled, else disabled. */
	UBitmapFont* stateFont (bool pressed, bool rollover, bool enabled) const;

private:
	UBitmapFont* fonts[4] = {};
};

class UBmpTextButton : public UControl, public BitmapFontSet, public ILanguageDependent
{
public:
	DECLARE_CMCLASS (UBmpTextButton, UControl)

	enum State : uint16
	{
		kOn = 0x01,
		kPressedState = 0x02,
		kRolloverState = 0x04,
		kDisabledLook = 0x08,
		kDefaultLook = 0x10,
	};
	static constexpr int32 kCapWidth = 16;

	/** An empty size becomes (0, 0, scheme size 2, scheme size 1); the face
	 * source is borrowed (a film strip gives a frame per state). */
	UBmpTextButton (const URect& size = URect (), const char16* name = nullptr, UValue* value = nullptr,
	                uint32 style = 0, UBitmap* faceSource = nullptr);
	UBmpTextButton (const UBmpTextButton& other);
	~UBmpTextButton () override;

	//--- UControl and UView
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseUp (const UPoint&) override { return true; }
	bool onMouseMove (const UPoint&) override { return true; }
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	bool onKeyDown (const UKeyCode& key) override;
	void onFocusGained () override;
	void onFocusLost () override { invalidate (); }
	void setName (const char16* text) override;
	bool attached (UView* newParent) override;
	void setDefault (bool state) override;
	bool isDefault () const override { return (state & kDefaultLook) != 0; }
	bool canBeDefault () const override { return true; }
	bool getKeyCode (UKeyCode& key) const override;
	bool setKeyCode (const UKeyCode& key) override;
	void languageChanged () override { clearKeyCode (); }

	/** Grows (never shrinks) to the title's width + 40. */
	void sizeToContent ();
	void clearKeyCode ();
	/** Clears (on) or sets (off) the disabled look, then enables. */
	void setEnabledLook (bool on);
	/** The name, or "%s (%c)" with the key's character in the double-byte
	 * languages. */
	void getDisplayTitle (String& title) const;
	using BitmapFontSet::setFont;
	void setFont (const UFont& newFont) { font = newFont; }
	uint16 getState () const { return state; }
	const URect& getUnderline () const { return underline; }
	/** 0 normal, 1 pressed, 2 rollover; + 3 with focus or default look. */
	int32 faceStateIndex () const;

private:
	UFont font;
	UBitmap* faceSource = nullptr; ///< not counted
	uint16 state = 0;
	UKeyCode keyCode;
	URect underline;

	UBitmapFont* currentFont () const;
	void drawFace (UDrawPort& port, const URect& client);
};
