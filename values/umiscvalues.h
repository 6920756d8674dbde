// Small members of the value family: UColorValue (a packed ARGB colour),
// UBitmapValue (a bitmap; on while it holds one), GCommandValue (a switch
// bound to a command of the command framework, its borrowed target) and
// UYesNoValue (an on/off value shown as "Yes" or "No"). Main thread.
#pragma once

#include "values/uvalue.h"

class UColor;

class UColorValue : public UValue
{
public:
	DECLARE_CMCLASS (UColorValue, UValue)

	/** Opaque black (0xFF000000); flags 0x202. */
	UColorValue ();
	explicit UColorValue (const UColor& color);
	UColorValue (const UColorValue& other) = default;

	/** The packed colour as a signed integer. */
	int32 getValue () override { return (int32)color; }
	void setValue (int32 v) override;
	void setValueAndNotify (int32 v) override;
	int32 getMin () override { return INT32_MIN; }
	int32 getMax () override { return INT32_MAX; }
	void setMin (int32) override {}
	void setMax (int32) override {}
	/** The formatter's text, else UColor::toString of the unpacked colour. */
	void toString (String& text) override;
	/** A colour text (UColor::parse) is stored and the target told; any
	 * other text changes nothing. */
	void fromString (const char16* text) override;

	bool getColor (UColor& out) const;
	void setColor (const UColor& newColor, bool notify);
	void setARGB (uint32 argb, bool notify);
	uint32 getARGB () const { return color; }

protected:
	uint32 color = 0xFF000000;
};

class UBitmapValue : public UValue
{
public:
	DECLARE_CMCLASS (UBitmapValue, UValue)

	UBitmapValue () = default;
	/** A fresh value holding the other's bitmap (flags, tag and target are
	 * not copied). */
	UBitmapValue (const UBitmapValue& other);
	~UBitmapValue () override;

	/** Keeps the bitmap (a reference; the old one released); the state bit
	 * tells whether one is held. Announces the change. */
	void setBitmap (CmObject* bitmap);
	void setBitmapAndNotify (CmObject* bitmap);
	/** Borrowed. */
	CmObject* getBitmap () const { return bitmap; }

protected:
	CmObject* bitmap = nullptr;
};

class GCommandValue : public UValue
{
public:
	DECLARE_CMCLASS (GCommandValue, UValue)

	GCommandValue () = default;
	/** The command the command manager finds (borrowed target, tag 0); no
	 * target when there is none. */
	GCommandValue (const char8* category, const char8* name);
	/** The command as borrowed target (null: none). */
	explicit GCommandValue (CmObject* command);
	GCommandValue (const GCommandValue& other) = default;

	/** The target when it is a "GCommand", else null. */
	CmObject* getCommand () const;
};

class UYesNoValue : public UValue
{
public:
	DECLARE_CMCLASS (UYesNoValue, UValue)

	UYesNoValue () = default;
	UYesNoValue (const UYesNoValue& other) = default;

	/** The translated "Yes" or "No" (no formatter). */
	void toString (String& text) override;
};
