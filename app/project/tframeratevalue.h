// TFrameRateValue: the project frame rates offered in the setup, bound to a
// control as the position of the held frame type in the offered list (the
// short list of six classic rates, or the long list of ten with the HDTV
// rates when the edition's feature "HDTV_FRAMERATES" is on; the start-up
// hook "TFrameRateValue" picks it once). Main thread.
#pragma once

#include "values/uvalue.h"

class TFrameRateValue : public UValue
{
public:
	DECLARE_CMCLASS (TFrameRateValue, UValue)

	explicit TFrameRateValue (int32 frameType = 5);
	TFrameRateValue (const TFrameRateValue& other) = default;

	int32 getFrameType () const { return frameType; }
	/** Stores the type (announced when it changed). */
	void setFrameType (int32 type);

	/** The position of the held type; a type not offered shows position 2. */
	int32 getValue () override;
	/** The type at the position, clamped to the list. */
	void setValue (int32 index) override;
	int32 getMin () override { return 0; }
	int32 getMax () override;
	void toString (String& text) override;
	void formatValue (int32 index, String& text) override;
	/** A text naming an offered rate chooses it; any other changes nothing. */
	void fromString (const char16* text) override;

	/** The offered types in order. */
	static const int32* offeredTypes (int32& count);
	/** Picks the list from the application's feature (the start-up hook);
	 * until it ran the feature is asked on every call. */
	static void chooseList ();
	/** Forgets the choice (tests). */
	static void resetList ();
	/** The position of a type in the list (2 when it is not offered). */
	static int32 indexOfType (int32 type);

private:
	int32 frameType;
};
