/*
 * Keeps a table of filter names with their creators, and gives the filters their shared parameter
 * handling and pixel access. createFilter looks a name up and calls its creator; for the built-in
 * names that makes a filter and adds its inputs before handing it out. An accepted setParameter
 * stores the value and drops the cached output, and a request for the output runs process only
 * when none is cached. The names and values of a filter run in parallel, so one index serves both,
 * and the input bitmap sits at index 0.
 */
#include "bitmapfilter.h"

#include "qbitmap.h"
#include "quartzgraphicspath.h"

#include <cmath>
#include <cstring>

namespace Graphics
{

namespace
{

// A null name matches nothing, so the lookups below need no null check of their own.
bool sameName (const char8* a, const std::string& b)
{
	return a && b == a;
}

bool answers (FUnknown* object, const FUID& iid)
{
	void* face = nullptr;
	if (!object || object->queryInterface (iid, &face) != kResultOk || !face)
		return false;
	static_cast<FUnknown*> (face)->release ();
	return true;
}

/** The kind an object value stands for: 4 matrix, 3 vector, else 2 (also
 * without object). */
int32 objectKind (FUnknown* object)
{
	// The matrix is asked for first, so an object that answers both interfaces counts as a matrix.
	if (answers (object, ITransformMatrix::iid))
		return kFilterTransform;
	if (answers (object, IVector::iid))
		return kFilterVector;
	return kFilterBitmap;
}

const FVariant kEmptyValue;

} // namespace

//------------------------------------------------------------------------
// BitmapFilterFactory

BitmapFilterFactory::BitmapFilterFactory (FUnknown* context) : context (context)
{
	for (const char8* name : {"AdjustHSL", "Desaturate", "ReplaceColor", "Tint", "Mirror", "Rotate", "PNMScale"})
		registerFilter (&BitmapFilterImplementation::createBuiltinFilter, name);
}

tresult BitmapFilterFactory::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IBitmapFilterFactory> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

IBitmapFilter* BitmapFilterFactory::createFilter (const char8* name)
{
	// The table may hold a null creator, since registerFilter checks only the name; such an entry
	// gives no filter.
	for (const Entry& entry : registry)
		if (sameName (name, entry.name))
			return entry.creator ? entry.creator (name, context) : nullptr;
	return nullptr;
}

const char8* BitmapFilterFactory::getFilterName (int32 index)
{
	if (index < 0 || index >= countFilters ())
		return "";
	// The pointer leads into the table's own string and can dangle once a filter is registered or
	// unregistered.
	return registry[size_t (index)].name.c_str ();
}

tresult BitmapFilterFactory::registerFilter (BitmapFilterCreator creator, const char8* name)
{
	if (!name)
		return kInvalidArgument;
	for (const Entry& entry : registry)
		if (sameName (name, entry.name))
			return kResultFalse;
	registry.push_back ({name, creator});
	return kResultOk;
}

tresult BitmapFilterFactory::unregisterFilter (const char8* name)
{
	for (auto it = registry.begin (); it != registry.end (); ++it)
		if (sameName (name, it->name))
		{
			// The entries behind it move down by one, so their indices for getFilterName change.
			registry.erase (it);
			return kResultOk;
		}
	return kResultFalse;
}

namespace BitmapFilterImplementation
{

IBitmapFilter* createBuiltinFilter (const char8* name, FUnknown* context)
{
	if (!name)
		return nullptr;
	void* face = nullptr;
	// A context that is no factory still gets a filter, but one that cannot create bitmaps.
	if (context && context->queryInterface (IFactory::iid, &face) != kResultOk)
		face = nullptr;
	auto* factory = static_cast<IFactory*> (face);
	FilterBase* filter = makeColourFilter (name, factory);
	if (!filter)
		filter = makeGeometricFilter (name, factory);
	if (factory)
		factory->release (); // the filter holds its own
	if (!filter)
		return nullptr;
	// This waits until after construction because a virtual call from the base constructor would
	// not reach the derived filter.
	filter->initParameters ();
	return filter;
}

//------------------------------------------------------------------------
// PixelWalk

PixelWalk::PixelWalk (IBitmap* target, int32 mode) : bitmap (target)
{
	if (!bitmap)
		return;
	bitmap->addRef ();
	accessor = bitmap->createPixelAccess (mode);
	if (!accessor)
		return;
	SizeD size = bitmap->getSize ();
	width = truncate (size.width);
	height = truncate (size.height);
	// truncate gives the lowest integer for NaN or an oversized side, so such a bitmap counts as 0
	// x 0 and no row is handed out.
	if (width < 0 || height < 0)
		width = height = 0;
	channels = ChannelOffsets::forFormat (accessor->getPixelFormat ());
}

PixelWalk::~PixelWalk ()
{
	// The accessor is released while the bitmap it came from is still held.
	if (accessor)
		accessor->release ();
	if (bitmap)
		bitmap->release ();
}

int32 PixelWalk::getRowBytes () const
{
	return accessor ? accessor->getRowBytes () : 0;
}

uint8* PixelWalk::row (int32 y) const
{
	if (!accessor || y < 0 || y >= height)
		return nullptr;
	return static_cast<uint8*> (accessor->getScanline (uint32 (y)));
}

//------------------------------------------------------------------------
// FilterBase

FilterBase::FilterBase (IFactory* factory) : factory (factory)
{
	if (factory)
		factory->addRef ();
	names.reserve (10);
	values.reserve (10);
	names.emplace_back ("Bitmap");
	// The kind set here is what setParameter later demands, so the input takes objects although it
	// holds none yet.
	values.emplace_back (static_cast<FUnknown*> (nullptr), false);
}

FilterBase::~FilterBase ()
{
	setOutput (nullptr);
	for (FVariant& value : values)
		value.clear ();
	if (factory)
		factory->release ();
}

tresult FilterBase::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IBitmapFilter> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

int32 FilterBase::countParameters (bool isOutput)
{
	return isOutput ? 1 : static_cast<int32> (names.size ());
}

const char8* FilterBase::getParameterName (int32 index, bool isOutput)
{
	if (isOutput)
		return index == 0 ? "Bitmap" : nullptr;
	if (index < 0 || size_t (index) >= names.size ())
		return "";
	return names[size_t (index)].c_str ();
}

int32 FilterBase::getParameterType (int32 index, bool isOutput)
{
	if (isOutput)
		return index == 0 ? kFilterBitmap : kFilterUnknown;
	const FVariant& value = index < 0 || size_t (index) >= values.size () ? kEmptyValue : values[size_t (index)];
	switch (value.kind ())
	{
		case FVariant::kInteger: return kFilterInteger;
		case FVariant::kFloat: return kFilterFloat;
		case FVariant::kObject: return objectKind (value.object);
		default: return kFilterUnknown;
	}
}

tresult FilterBase::setParameter (const char8* name, const FVariant& value)
{
	for (size_t i = 0; i < names.size (); i++)
	{
		if (!sameName (name, names[i]))
			continue;
		FVariant& stored = values[i];
		// Numbers are not converted: an integer 1 for a float input is refused.
		if (stored.kind () != value.kind ())
			return kInvalidArgument;
		if (stored.kind () == FVariant::kObject)
		{
			// The stored object decides which interface is wanted: a vector gives 3, and 3 - 2
			// picks index 1, IVector. A null value answers nothing, so an object input cannot be
			// emptied again.
			int32 wanted = objectKind (stored.object);
			static const FUID* const kInterfaces[] = {&IBitmap::iid, &IVector::iid, &ITransformMatrix::iid};
			if (!answers (value.object, *kInterfaces[wanted - kFilterBitmap]))
				return kInvalidArgument;
		}
		stored = value;
		setOutput (nullptr);
		return kResultOk;
	}
	return kInvalidArgument;
}

tresult FilterBase::getParameter (const char8* name, FVariant& value, bool isOutput)
{
	if (isOutput)
	{
		if (!name || std::strcmp (name, "Bitmap") != 0)
			return kInvalidArgument;
		// A failed run leaves no output, so the next request tries again.
		if (!output)
			process ();
		if (!output)
			return kNativeObjectMissing;
		// Borrowed (assignment would copy it into an owned reference).
		value.clear ();
		value.type = FVariant::kObject;
		// The caller must take its own reference to keep the bitmap past the next accepted
		// setParameter, which releases it.
		value.object = output;
		return kResultOk;
	}
	for (size_t i = 0; i < names.size (); i++)
		if (sameName (name, names[i]))
		{
			value = values[i];
			return kResultOk;
		}
	return kInvalidArgument;
}

void FilterBase::addParameter (const char8* name, double value)
{
	names.emplace_back (name);
	values.emplace_back (value);
}

void FilterBase::addParameter (const char8* name, int64 value)
{
	names.emplace_back (name);
	values.emplace_back (value);
}

void FilterBase::addParameter (const char8* name, FUnknown* object)
{
	names.emplace_back (name);
	values.emplace_back (object, true);
}

const FVariant& FilterBase::findParameter (const char8* name) const
{
	for (size_t i = 0; i < names.size (); i++)
		if (sameName (name, names[i]))
			return values[i];
	return kEmptyValue;
}

double FilterBase::getFloat (const char8* name) const
{
	const FVariant& value = findParameter (name);
	return value.kind () == FVariant::kFloat ? value.floatValue : 0.0;
}

int64 FilterBase::getInteger (const char8* name) const
{
	const FVariant& value = findParameter (name);
	return value.kind () == FVariant::kInteger ? value.intValue : 0;
}

IBitmap* FilterBase::getInputBitmap () const
{
	const FVariant& value = values.front ();
	if (value.kind () != FVariant::kObject || !value.object)
		return nullptr;
	void* face = nullptr;
	if (value.object->queryInterface (IBitmap::iid, &face) != kResultOk || !face)
		return nullptr;
	auto* bitmap = static_cast<IBitmap*> (face);
	bitmap->release (); // the parameter keeps it
	return bitmap;
}

IBitmap* FilterBase::createOutputBitmap (const SizeD* size) const
{
	SizeD wanted;
	if (size)
		wanted = *size;
	else if (IBitmap* input = getInputBitmap ())
		wanted = input->getSize ();
	else
		return nullptr;
	// Zero, infinite and not-a-number sizes make nothing; the bitmap limit
	// bounds what a parameter can make us allocate.
	auto usable = [] (double side) { return side >= 1.0 && side <= QBitmap::kMaxSide; };
	// NaN fails both comparisons, infinity the upper one; a side of 0.5 is refused too, as it
	// would truncate to no pixels.
	if (!factory || !usable (wanted.width) || !usable (wanted.height))
		return nullptr;
	IBitmapFactory* bitmaps = factory->getBitmapFactory ();
	return bitmaps ? bitmaps->createBitmap (wanted) : nullptr;
}

void FilterBase::setOutput (IBitmap* bitmap)
{
	if (bitmap == output)
	{
		if (bitmap)
			bitmap->release (); // the filter already holds one
		return;
	}
	if (output)
		output->release ();
	output = bitmap;
}

void FilterBase::passThrough ()
{
	IBitmap* input = getInputBitmap ();
	// setOutput takes over a reference, so the input needs one besides the one its parameter
	// holds; without it the bitmap would be released twice.
	if (input)
		input->addRef ();
	setOutput (input);
}

bool FilterBase::beginOutput (IBitmap*& input, IBitmap*& made)
{
	input = getInputBitmap ();
	if (!input)
		return false;
	// The old output goes even if no new one can be made, so a failure is not hidden by an
	// outdated bitmap.
	setOutput (createOutputBitmap ());
	made = output;
	return made != nullptr;
}

} // namespace BitmapFilterImplementation
} // namespace Graphics
