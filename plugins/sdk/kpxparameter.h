// Parameters of our own plug-ins' controllers: the record the host reads,
// the current normalized value and the rules between normalized values,
// plain values and texts. Parameter (normalized as plain), RangeParameter (a
// plain range, continuous or stepped) and StringListParameter (named steps),
// and the container the edit controller keeps them in.
//
// Threads: no locks; parameters are used on the thread that drives the
// controller, and setNormalized tells dependents at once on that thread.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include "core/fobject.h"
#include "core/iptr.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Kpx {

class Parameter : public FObject
{
public:
	DECLARE_FCLASS (Parameter, FObject)

	Parameter ();
	explicit Parameter (const ParameterInfo& info);
	Parameter (const char16* title, ParamID id, const char16* units = nullptr, double defaultNormalized = 0.,
	           int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate, int32 unitId = 0);

	/** Clamps to 0..1; false (and nobody told) when unchanged. */
	virtual bool setNormalized (double value);
	/** "On"/"Off" for one step, else the number at the precision. */
	virtual void toString (double normalized, String128 text) const;
	/** A number found in the text, taken as normalized; false when none. */
	virtual bool fromString (const char16* text, double& normalized) const;
	virtual double toPlain (double normalized) const { return normalized; }
	virtual double toNormalized (double plain) const { return plain; }

	double getNormalized () const { return valueNormalized; }
	const ParameterInfo& getInfo () const { return info; }
	ParameterInfo& getInfo () { return info; }
	void setPrecision (int32 decimals) { precision = decimals; }
	int32 getPrecision () const { return precision; }

protected:
	ParameterInfo info;
	double valueNormalized = 0;
	int32 precision = 4;
};

class RangeParameter : public Parameter
{
public:
	DECLARE_FCLASS (RangeParameter, Parameter)

	RangeParameter ();
	RangeParameter (const ParameterInfo& info, double minPlain, double maxPlain);
	RangeParameter (const char16* title, ParamID id, const char16* units, double minPlain, double maxPlain,
	                double defaultPlain, int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate,
	                int32 unitId = 0);

	/** Stepped (two steps and more): the step as a whole number, else the
	 * plain value's text. */
	void toString (double normalized, String128 text) const override;
	/** Stepped: an integer, not clamped; else a number clamped to the range. */
	bool fromString (const char16* text, double& normalized) const override;
	double toPlain (double normalized) const override;
	/** An empty range answers 0, not a division by zero. */
	double toNormalized (double plain) const override;

	virtual double getMin () const { return minPlain; }
	virtual void setMin (double value) { minPlain = value; }
	virtual double getMax () const { return maxPlain; }
	virtual void setMax (double value) { maxPlain = value; }

protected:
	double minPlain = 0;
	double maxPlain = 1;
};

class StringListParameter : public Parameter
{
public:
	DECLARE_FCLASS (StringListParameter, Parameter)

	explicit StringListParameter (const ParameterInfo& info);
	StringListParameter (const char16* title, ParamID id, const char16* units = nullptr,
	                     int32 flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList, int32 unitId = 0);

	/** Appends an entry; the step count grows by one. */
	virtual bool appendString (const char16* text);
	void toString (double normalized, String128 text) const override;
	/** The exact, case-sensitive entry. */
	bool fromString (const char16* text, double& normalized) const override;
	double toPlain (double normalized) const override;
	double toNormalized (double plain) const override;

	int32 countStrings () const { return (int32)strings.size (); }

private:
	std::vector<std::u16string> strings;
};

/** The parameters of a controller, by position and by ID (the first of an ID wins). */
class ParameterContainer
{
public:
	ParameterContainer () = default;
	ParameterContainer (const ParameterContainer&) = delete;
	ParameterContainer& operator= (const ParameterContainer&) = delete;

	/** Takes over the caller's reference; answers the parameter. */
	Parameter* addParameter (Parameter* parameter);
	Parameter* addParameter (const ParameterInfo& info);
	/** Null without a title; a negative ID takes the current count. */
	Parameter* addParameter (const char16* title, const char16* units, int32 stepCount, double defaultNormalized,
	                         int32 flags, int32 id, int32 unitId = 0);
	Parameter* getParameter (ParamID id) const;
	int32 getParameterCount () const { return (int32)params.size (); }
	Parameter* getParameterByIndex (int32 index) const;
	void removeAll ();

private:
	std::vector<IPtr<Parameter>> params;
	std::unordered_map<ParamID, int32> idIndex;
};

} // namespace Kpx
