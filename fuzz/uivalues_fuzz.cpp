// Stored user-interface values, colours, brushes, pens, rectangles and
// points from outside bytes: the
// binary body a window layout or preset keeps of one object, the attribute
// form of settings documents (XML) and object records of a binary archive.
// What was read is used as controls use it: its text (whole, limited, for
// other values and positions), the normalized position and back, steps,
// the text typed again, the default, a copy, and both stored forms again.
//
// Input: one mode byte (bit 0 big-endian; bits 1-2: 0 binary body, 1 XML
// attribute document, 2 object records, 3 object records of any class), one
// byte choosing the class, then the bytes.
#include "fuzzobjects.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/upen.h"
#include "values/ufloatvalue.h"
#include "values/uformatedvalue.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"
#include "values/uscrollvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <climits>
#include <string>

namespace uivalues_fuzz {

// Turns one fuzz input into UI objects, uses them through their own interface and writes them out
// again. The table of kinds links a byte of the input to a factory, and both the reader and the
// seed writer index it, so the two must agree on its order. Reading takes either one object made
// from the table and filled from the bytes, or a list of object records; both end in the same
// dispatch by runtime class. The seed writer goes the opposite way: it builds a sample of each
// kind, stores it in the forms the reader accepts and puts the two selecting bytes in front.
constexpr const char8* kRoot = "Value";

struct Kind
{
	// Handed to the record reader in form 2 only, so two rows with the same name differ just in
	// what make creates for forms 0 and 1.
	const char* name;
	// Returns a new object whose reference belongs to the caller; the callers here adopt it or
	// pass it on.
	CmObject* (*make) ();
};

// A row's position is the second byte of a seed. Inserting or reordering rows makes inputs saved
// earlier select another class.
const Kind kKinds[] = {
    {"UValue", [] () -> CmObject* { return new UValue; }},
    {"UIntValue", [] () -> CmObject* { return new UIntValue; }},
    {"UIntDefValue", [] () -> CmObject* { return new UIntDefValue; }},
    {"USecondsValue", [] () -> CmObject* { return new USecondsValue; }},
    {"UDateValue", [] () -> CmObject* { return new UDateValue; }},
    {"UScrollValue", [] () -> CmObject* { return new UScrollValue; }},
    {"UFormatedValue", [] () -> CmObject* { return new UFormatedValue; }},
    {"UFloatValue", [] () -> CmObject* { return new UFloatValue; }},
    {"UFloatDefValue", [] () -> CmObject* { return new UFloatDefValue (-10.f, 10.f, 1.f); }},
    {"UFloatDefValue", [] () -> CmObject* { return new UFloatTransformValue; }},
    {"URationalValue", [] () -> CmObject* { return new URationalValue; }},
    {"UStringValue", [] () -> CmObject* { return new UStringValue; }},
    {"UStringListValue", [] () -> CmObject* { return new UStringListValue; }},
    {"URecentStringListValue", [] () -> CmObject* { return new URecentStringListValue; }},
    {"UColorValue", [] () -> CmObject* { return new UColorValue; }},
    {"UYesNoValue", [] () -> CmObject* { return new UYesNoValue; }},
    {"GCommandValue", [] () -> CmObject* { return new GCommandValue; }},
    {"UBitmapValue", [] () -> CmObject* { return new UBitmapValue; }},
    {"UColor", [] () -> CmObject* { return new UColor; }},
    {"UBrush", [] () -> CmObject* { return new UBrush; }},
    {"UPen", [] () -> CmObject* { return new UPen; }},
    {"URect", [] () -> CmObject* { return new URect; }},
    {"UPoint", [] () -> CmObject* { return new UPoint; }},
};
// Taken from the table, so a new row joins both the reader's modulo and the seed loop without
// further change.
constexpr int32 kKindCount = int32 (sizeof (kKinds) / sizeof (kKinds[0]));

// Writes the binary body and the XML document into separate local streams and drops both; only the
// act of storing matters here.
void storeAgain (CmObject& object)
{
	FMemoryStream stream;
	FNewArchive archive (&stream, true);
	object.store (archive);
	FAttributes form;
	object.storeAttributes (form);
	FMemoryStream xml;
	FXmlArchive writer (&xml, FXmlArchive::kWrite);
	writer.writeSet (kRoot, form);
}

// The order counts: reading calls come first, while the value still holds what was loaded, and the
// calls that change it follow.
void useValue (UValue& value)
{
	char16 text128[128];
	value.getText128 (text128);
	int32 size = 0;
	value.getText (nullptr, &size);
	String text;
	value.toString (text);
	String limited;
	value.toStringLimited (limited, 5);
	String other;
	value.formatValue (value.getMax (), other);
	value.formatValue (value.getMin (), other);
	value.formatNormalized (0.5f, other);
	value.formatNormalized (1.f, other);
	value.getFloatValue ();
	value.getFloatMin ();
	value.getFloatMax ();
	value.getValueType ();
	// Kept before the value is constrained and stepped, so that setNormalized below can lead back
	// from the position first read.
	const float position = value.getNormalized ();
	value.constrain (INT32_MIN);
	value.constrain (INT32_MAX);
	value.increment ();
	value.decrement ();
	value.setNormalized (position);
	float defaultPosition = 0.f;
	value.getDefaultNormalized (&defaultPosition);
	// The text shown, typed back in.
	value.setText (text.text16 () ? text.text16 () : u"", false);
	// The copy and the stored forms below therefore start from the reset value, not from the one
	// that was read.
	value.resetToDefault ();
	IPtr<CmObject> copy = IPtr<CmObject>::adopt (value.clone ());
	storeAgain (value);
	// A clone that comes back null is skipped.
	if (copy)
		storeAgain (*copy);
}

void useColor (UColor& color)
{
	String text;
	color.toString (text);
	color.getBrightness ();
	color.getHsvHue ();
	color.getHsvSaturation ();
	int hue = 0, saturation = 0, luminance = 0;
	color.getHueSatLum (hue, saturation, luminance);
	// The adjustments run on a copy, so the colour stored below is still the one that was read.
	UColor copy (color);
	copy.invert ().scaleLuminance (1.5f).contrastTint (0.5f).adjustHueSatLum (30, -20, 10);
	storeAgain (color);
}

// The first cast that succeeds decides. An object of a class not listed, which form 3 may deliver,
// is left unused, and null matches no branch.
void useObject (CmObject* object)
{
	if (auto* value = dynamic_cast<UValue*> (object))
		useValue (*value);
	else if (auto* color = dynamic_cast<UColor*> (object))
		useColor (*color);
	else if (auto* brush = dynamic_cast<UBrush*> (object))
	{
		useColor (brush->color);
		storeAgain (*brush);
	}
	else if (auto* pen = dynamic_cast<UPen*> (object))
	{
		useColor (pen->color);
		// Exercises assignment onto a default pen; the original is what gets stored.
		UPen taken;
		taken = *pen;
		taken.getEffectiveLineStyle ();
		storeAgain (*pen);
	}
	else if (auto* rect = dynamic_cast<URect*> (object))
	{
		URect common;
		rect->intersect (URect (-5, -5, 5, 5), common);
		rect->isEmpty ();
		storeAgain (*rect);
	}
	else if (auto* point = dynamic_cast<UPoint*> (object))
		storeAgain (*point);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	// The modulo lets every byte value pick a row: with 23 rows, 25 gives row 2, UIntDefValue.
	const Kind& kind = kKinds[input.byte () % kKindCount];
	vdfuzz::Bytes body = input.rest ();
	// The extra zero keeps the buffer non-empty even without input. The stream's length leaves it
	// out, so an empty body gives length 0.
	body.push_back (0);
	IPtr<FMemoryStream> stream =
	    IPtr<FMemoryStream>::adopt (new FMemoryStream (body.data (), (int64)body.size () - 1));
	stream->byteOrder = (mode & 1) ? kBigEndian : kLittleEndian;
	// Mode 2 gives form 1, mode 4 gives form 2 and mode 6 gives form 3; bit 0 has no part in it.
	const int form = (mode >> 1) & 3;
	if (form >= 2)
	{
		FNewArchive archive (stream.get (), false);
		std::vector<CmObject*> loaded;
		// A null name stands for form 3, where records of any class are taken.
		vdfuzz::readObjects (archive, form == 2 ? kind.name : nullptr, false, loaded);
		for (CmObject* object : loaded)
			useObject (object);
		vdfuzz::releaseAll (loaded);
		return 0;
	}
	IPtr<CmObject> object = IPtr<CmObject>::adopt (kind.make ());
	if (form == 0)
	{
		FNewArchive archive (stream.get (), false);
		// The result is not looked at: an object filled only in part is used like any other.
		object->load (archive);
	}
	else
	{
		FAttributes attributes;
		FXmlArchive archive (stream.get (), FXmlArchive::kRead);
		// Without a readable set under this root the object keeps its defaults and is still used
		// below.
		if (archive.readSet (kRoot, attributes))
			object->loadAttributes (attributes);
	}
	useObject (object.get ());
	return 0;
}

/** One object of the kind at index in a state its defaults do not have. */
CmObject* sample (int32 index)
{
	// The caller must pass an index within the table and owns the object returned.
	CmObject* object = kKinds[index].make ();
	// Special classes are asked for before UValue, because the first match wins; the UValue branch
	// serves the values no earlier branch took.
	if (auto* list = dynamic_cast<UStringListValue*> (object))
	{
		list->appendString (u"Vocals");
		list->appendString (u"Drums \u00FC");
		list->appendString (u"");
		list->setValue (1);
	}
	else if (auto* text = dynamic_cast<UStringValue*> (object))
		text->fromString (u"Take 12 \u00E9");
	else if (auto* rational = dynamic_cast<URationalValue*> (object))
		rational->setRational (3, 8);
	else if (auto* real = dynamic_cast<UFloatValue*> (object))
	{
		// Limits go in before the value, so 3.25 is set against -6..12 and not against the default
		// range.
		real->setFloatMin (-6.f);
		real->setFloatMax (12.f);
		real->setFloatValue (3.25f, false);
	}
	else if (auto* color = dynamic_cast<UColorValue*> (object))
		color->setValue (int32 (0xC02080E0u));
	else if (auto* value = dynamic_cast<UValue*> (object))
	{
		value->setMin (-5);
		value->setMax (1000);
		value->setValue (77);
	}
	else if (auto* brush = dynamic_cast<UBrush*> (object))
	{
		brush->setColor (UColor (0x80FF4020u));
		brush->setAntialias (true);
	}
	else if (auto* color = dynamic_cast<UColor*> (object))
		color->setARGB (0xE0123456u);
	else if (auto* pen = dynamic_cast<UPen*> (object))
	{
		pen->color = UColor (0xFF20A040u);
		pen->style = UPen::kDotted;
		pen->width = 3;
		pen->antialias = true;
	}
	else if (auto* rect = dynamic_cast<URect*> (object))
		*rect = URect (-3, 7, 120, 45);
	else if (auto* point = dynamic_cast<UPoint*> (object))
		*point = UPoint (-17, 2048);
	return object;
}

// Puts the two bytes in front in the order fuzzOne takes them: mode 1 and index 20 select a
// big-endian UPen body. The index has to fit in one byte.
void push (std::vector<vdfuzz::Bytes>& seeds, uint8_t mode, int32 index, FMemoryStream& stream)
{
	vdfuzz::Bytes bytes = vdfuzz::bytesOf (stream);
	bytes.insert (bytes.begin (), {mode, uint8_t (index)});
	seeds.push_back (std::move (bytes));
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (int32 index = 0; index < kKindCount; index++)
	{
		// One sample serves all four seeds of its kind, so storing must not depend on which form
		// was written before.
		IPtr<CmObject> object = IPtr<CmObject>::adopt (sample (index));
		// The loop value is also the mode byte: 0 and 1 both mean form 0, and bit 0 tells the
		// reader the byte order set here.
		for (uint8_t order : {0, 1})
		{
			FMemoryStream stream;
			stream.byteOrder = order ? kBigEndian : kLittleEndian;
			FNewArchive archive (&stream, true);
			object->store (archive);
			push (seeds, order, index, stream);
		}
		{
			FMemoryStream stream;
			FAttributes form;
			object->storeAttributes (form);
			FXmlArchive archive (&stream, FXmlArchive::kWrite);
			// The root name must equal the one fuzzOne asks for, or the set would not be found.
			archive.writeSet (kRoot, form);
			push (seeds, 2, index, stream);
		}
		{
			FMemoryStream stream;
			FNewArchive archive (&stream, true);
			// Writes an object record, which forms 2 and 3 read, whereas store above writes the
			// bare body for form 0.
			archive.writeObject (object.get ());
			// Alternates the two record forms over the table: index 3 gets mode 4, read by class
			// name, and index 4 gets mode 6, read as any class.
			push (seeds, uint8_t (index % 2 ? 4 : 6), index, stream);
		}
	}
}

} // namespace uivalues_fuzz

VD_FUZZ_TARGET (uivalues, uivalues_fuzz::fuzzOne, uivalues_fuzz::writeSeeds)
