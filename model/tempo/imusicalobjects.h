// The faces of one tempo change and one signature change, through which code
// outside the model (edit objects, controllers) reads and changes them.
#pragma once

#include "core/funknown.h"

/** One tempo change of the tempo track. Operations keep this order. Main thread. */
class ITempoObject : public FUnknown
{
public:
	/** Quarter notes per minute. */
	virtual float getTempo () = 0;
	/** Sets the tempo (raised to at least 1 bpm); 0 when done, 2 for a
	 * missing context where one is needed. */
	virtual int32 setTempo (FUnknown* context, FUnknown* edit, float bpm) = 0;
	/** 0 jump, 1 ramp. */
	virtual int32 getType () = 0;
	virtual int32 setType (FUnknown* context, FUnknown* edit, int32 type) = 0;

	static constexpr FUID iid{0xD4E0E859, 0xF9B607A9, 0x0FE1741F, 0xEB81223C};

protected:
	~ITempoObject () = default;
};

/** One time-signature change of the signature track. Operations keep this
 * order. Main thread. */
class ISignatureObject : public FUnknown
{
public:
	virtual int16 getNumerator () = 0;
	virtual int16 getDenominator () = 0;
	/** 0 when done, 2 for a missing context where one is needed. */
	virtual int32 setSignature (FUnknown* context, int16 numerator, int16 denominator, FUnknown* edit) = 0;

	static constexpr FUID iid{0x08EB2289, 0x62424422, 0x96DF63D8, 0xF770BAF2};

protected:
	~ISignatureObject () = default;
};
