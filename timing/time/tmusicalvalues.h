// Tempo and signature values: a tempo of 1 to 300 beats per minute and a
// time signature whose denominator is a power of two, bound to controls.
#pragma once

#include "values/ufloatvalue.h"

/** 1 to 300 bpm, three decimals, steps of 1, starting at 120. Main thread. */
class TTempoValue : public UFloatValue
{
public:
	DECLARE_CMCLASS (TTempoValue, UFloatValue)

	TTempoValue ();
	TTempoValue (const TTempoValue& other) = default;
};

/** A time signature, 4/4 at first. Every pair is brought into the limits
 * before it is stored: the denominator to a power of two from 2 to 64 (a
 * value between two powers c and 2c becomes 2c when c is held now, the user
 * stepping up from it, else c), the numerator to 1 ... 64. Main thread. */
class TSignatureValue : public URationalValue
{
public:
	DECLARE_CMCLASS (TSignatureValue, URationalValue)

	TSignatureValue ();
	TSignatureValue (const TSignatureValue& other) = default;

	void normalize (int32* num, int32* den) override;
	/** A typed signature: "n/d" (or n alone, the denominator kept) of whole
	 * numbers within the limits; any other text, or a pair outside them
	 * ("abc", "99/4", "3/5"), is refused and told once
	 * (values/valueentry.h), the signature kept. The formatter first. */
	void fromString (const char16* text) override;
	/** 4/4 whatever default the caller names, bracketed as an edit; true. */
	bool resetToDefault () override;
};
