// The headless one-line text field: a record of what a native field would
// hold (text, selection, rectangle, secure masking) that types the keys its
// control leaves and reports changed text 0.3 s after the last typed key on
// the platform's timers (the virtual clock, also inside modal and tracking
// loops).
#include "platform/headless/headlessplatform.h"
#include "platform/headless/headlessservices.h"

#include "core/fstring.h"
#include "core/ftimer.h"
#include "core/iptr.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/utextedit.h"
#include "ui/platform/iplatformtextedit.h"

#include <algorithm>

namespace
{

constexpr uint32 kHeadlessTextChangedMs = 300;
constexpr uint32 kHeadlessSecureStyle = 0x400000;
constexpr char16 kHeadlessMaskCharacter = 0x2022;

// Borrowed pointers to the records inside the living fields. The constructor adds one and the
// destructor removes it, so a lookup never meets a dead field.
std::vector<HeadlessServices::RecordedTextEdit*>& headlessTextEdits ()
{
	static std::vector<HeadlessServices::RecordedTextEdit*> edits;
	return edits;
}

// A String may have no text16 buffer, and a std::u16string must not be built from null.
std::u16string headlessTextOf (const String& text)
{
	const char16* units = text.text16 ();
	return units ? std::u16string (units) : std::u16string ();
}

class HeadlessTextEdit : public CmObject, public IPlatformTextEdit, public IPlatformTextInput, public ITimerCallback
{
public:
	DECLARE_ABSTRACT_CMCLASS (HeadlessTextEdit, CmObject)

	HeadlessTextEdit (UTextEdit* control, const Rect& rect)
	{
		record.control = control;
		// The native field is 2 pixels wider on both sides.
		record.rect = Rect (rect.left - 2, rect.top, rect.right + 2, rect.bottom);
		record.secure = (control->getStyle () & kHeadlessSecureStyle) != 0;
		String text;
		control->getText (text);
		record.text = headlessTextOf (text);
		// The opening text counts as already reported, so only a difference from it reaches the
		// control.
		reported = record.text;
		record.selectionStart = 0;
		// All the text starts out selected, so the first typed character replaces it.
		record.selectionEnd = int32 (record.text.size ());
		record.focused = true;
		headlessTextEdits ().push_back (&record);
	}
	~HeadlessTextEdit () override
	{
		// The timer calls back through this object, so it must be stopped before the object goes.
		stopTimer ();
		auto& edits = headlessTextEdits ();
		edits.erase (std::remove (edits.begin (), edits.end (), &record), edits.end ());
	}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlatformTextEdit::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformTextEdit*> (this);
			return kResultOk;
		}
		if (IPlatformTextInput::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformTextInput*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IPlatformTextEdit
	void setText (const char16* text) override
	{
		if (!text)
			return;
		record.text = text;
		record.selectionStart = record.selectionEnd = int32 (record.text.size ());
	}
	void getText (String& text) override { text.assign (record.text.c_str ()); }
	void setSelection (int32 start, int32 end) override
	{
		// A bad range is ignored whole, not clamped: with "abc", 0 to 3 is taken, while 2 to 4
		// leaves the selection as it was.
		if (end < start || start < 0 || end > int32 (record.text.size ()))
			return;
		record.selectionStart = start;
		record.selectionEnd = end;
	}
	bool getSelection (int32& start, int32& end) override
	{
		start = record.selectionStart;
		end = record.selectionEnd;
		return true;
	}
	void invalidate () override { record.invalidations++; }

	//--- IPlatformTextInput
	bool typeKey (const UKeyCode& key) override
	{
		int32& start = record.selectionStart;
		int32& end = record.selectionEnd;
		const int32 size = int32 (record.text.size ());
		// With Command or Control held only A is taken, as select all. Other keys return false
		// here, so that a shortcut's letter is not typed as text.
		if ((key.modifiers & (kCommandModifier | kControlModifier)) != 0)
		{
			if (key.virtualKey == kVKeyCharacterBase + 'A' || key.character == u'a' || key.character == u'A')
			{
				start = 0;
				end = size;
				return true;
			}
			return false;
		}
		// start and end refer to the record's own fields, so a range that typeTextKey widens is
		// the one replaceSelection then removes.
		return HeadlessPlatform::typeTextKey (key, size, start, end,
		                                      [this] (const char16* with) { replaceSelection (with); });
	}

	//--- ITimerCallback
	void onTimer (Timer* t) override
	{
		// onTextChanged may make the control let go of this field; the extra reference keeps it
		// alive until the method returns.
		auto keep = sharePtr (this);
		// Makes the timer fire once per wait; the next replacement creates a new one.
		stopTimer ();
		String text;
		record.control->getText (text);
		std::u16string now = headlessTextOf (text);
		// Typing a letter and deleting it within the wait ends with the same text and reports
		// nothing.
		if (now == reported)
			return;
		reported = now;
		record.changeReports++;
		record.control->onTextChanged ();
	}

	HeadlessServices::RecordedTextEdit record;

private:
	Timer* timer = nullptr;
	std::u16string reported;

	void stopTimer ()
	{
		if (!timer)
			return;
		timer->stop ();
		timer->release ();
		timer = nullptr;
	}
	void replaceSelection (const char16* with)
	{
		std::u16string& text = record.text;
		const int32 from = std::clamp (record.selectionStart, 0, int32 (text.size ()));
		// Clamped from below by from, so the length to - from cannot be negative.
		const int32 to = std::clamp (record.selectionEnd, from, int32 (text.size ()));
		text.replace (size_t (from), size_t (to - from), with);
		// The caret lands after the new text: "hello" with 1 to 3 selected and "X" typed becomes
		// "hXlo" with the caret at 2.
		record.selectionStart = record.selectionEnd = from + int32 (std::char_traits<char16>::length (with));
		// The wait for the change report starts again with every key.
		stopTimer ();
		timer = createTimer (this, kHeadlessTextChangedMs);
	}
};

DEFINE_ABSTRACT_FCLASS (HeadlessTextEdit, &CmObject::metaClass, 1);

} // namespace

// Expects 0 <= start <= end <= size, and that replace works on the same start and end, since they
// are changed before it is called.
bool HeadlessPlatform::typeTextKey (const UKeyCode& key, int32 size, int32& start, int32& end,
                                    const std::function<void (const char16*)>& replace)
{
	const bool shift = (key.modifiers & kShiftModifier) != 0;
	switch (key.virtualKey)
	{
	case kVKeyBackspace:
	case kVKeyDelete:
		// Without a selection one unit is selected first and then removed: in "abc" with the caret
		// at 2, Backspace selects 1 to 2 and leaves "ac". At the edge the range stays empty, but
		// replace still runs and the key counts as handled.
		if (start == end)
		{
			if (key.virtualKey == kVKeyBackspace && start > 0)
				start--;
			else if (key.virtualKey == kVKeyDelete && end < size)
				end++;
		}
		replace (u"");
		return true;
	case kVKeyLeft:
	case kVKeyRight:
	case kVKeyHome:
	case kVKeyEnd:
	{
		// Without Shift, Left and Right collapse a selection to its near end: 2 to 5 gives 2 or 5.
		// With no selection they step one unit, held within 0 and size.
		const int32 caret = key.virtualKey == kVKeyHome  ? 0
		                    : key.virtualKey == kVKeyEnd ? size
		                    : key.virtualKey == kVKeyLeft
		                        ? (start != end && !shift ? start : std::max (start - 1, 0))
		                        : (start != end && !shift ? end : std::min (end + 1, size));
		// No anchor is kept: Left and Home move start, Right and End move end. From 2 to 5,
		// Shift+Left gives 1 to 5, and start never passes end.
		if (shift)
			(key.virtualKey == kVKeyLeft || key.virtualKey == kVKeyHome ? start : end) = caret;
		else
			start = end = caret;
		return true;
	}
	default:
		break;
	}
	const char16 c = key.character;
	// Control characters such as Tab and Return, and a key without a character (0), are left to
	// the caller.
	if (c < 0x20 || c == 0x7F)
		return false;
	const char16 typed[2] = {c, 0};
	replace (typed);
	return true;
}

IPlatformTextEdit* HeadlessPlatform::createPlatformTextEdit (UTextEdit* control, const Rect& windowRect)
{
	if (!control)
		return nullptr;
	return new HeadlessTextEdit (control, windowRect);
}

namespace HeadlessServices {

std::u16string RecordedTextEdit::shownText () const
{
	// One mask character per unit, so selection positions fit both forms; text itself stays
	// unmasked in the record.
	return secure ? std::u16string (text.size (), kHeadlessMaskCharacter) : text;
}

const RecordedTextEdit* findTextEdit (const UTextEdit* control)
{
	for (RecordedTextEdit* record : headlessTextEdits ())
		if (record->control == control)
			return record;
	return nullptr;
}

int32 countTextEdits ()
{
	return int32 (headlessTextEdits ().size ());
}

} // namespace HeadlessServices
