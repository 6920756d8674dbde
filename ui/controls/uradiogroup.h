// One-of-many choices. UPlatformRadioButton is a radio button drawn and
// clicked by the platform. URadioGroup lays its subviews out in a row or a
// column and ties the values of the member controls together so that at
// most one is on; its own value is the index of the one that is on.
// URadioGroupControl builds one button per entry of a string-list value.
// URadioValueGroup ties independent values together without a view and
// offers an "index" value.
//
// A member value that goes away is dropped from the group, and the member
// control's fresh value takes its place.
//
// Main thread only.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "ui/controls/uplatformcontrol.h"
#include "ui/views/uviewlayouter.h"

#include <vector>

class UBitmapCollection;
class UStringListValue;

class UPlatformRadioButton : public UPlatformControl
{
public:
	DECLARE_CMCLASS (UPlatformRadioButton, UPlatformControl)

	UPlatformRadioButton () = default;
	/** Without a value a plain boolean one of its own; style 0x100. */
	UPlatformRadioButton (const URect& size, UValue* value, const char16* title);
	UPlatformRadioButton (const UPlatformRadioButton& other) = default;

	/** Space switches the value on (to its maximum, notified); a disabled
	 * value takes the key and stays as it is. */
	bool onKeyDown (const UKeyCode& key) override;
	/** The widget's preferred size, left and top kept. */
	void sizeToFit (int32 marginX, int32 marginY) override;
	bool attached (UView* newParent) override;
};

class URadioGroup : public UControl, public UViewLayouter
{
public:
	DECLARE_CMCLASS (URadioGroup, UControl)

	/** "respectValue": the range comes from the member count at attach time. */
	static constexpr uint32 kRespectValue = 0x80000;
	static constexpr const char8* kRetakeMembers = "RetakeMembers";

	URadioGroup () = default;
	URadioGroup (const URect& size, const char16* name, UValue* value, uint32 style, const URect& itemSize);
	URadioGroup (const URadioGroup& other);
	~URadioGroup () override;

	void setMargins (int32 left, int32 top, int32 right, int32 bottom);
	void setSpacing (int32 x, int32 y);
	/** A control that offers its value and is no member yet becomes one. */
	void registerMember (UControl* control);
	int32 countMembers () const { return int32 (members.size ()); }
	UValue* getMemberValue (int32 index) const;

	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	bool addView (UView* view) override;
	bool removeView (UView* view) override;
	bool attached (UView* newParent) override;
	void setStyle (uint32 newStyle) override;

private:
	struct Member
	{
		UControl* control = nullptr; ///< borrowed: a subview, or inside one
		UValue* value = nullptr;     ///< borrowed, observed; null once it went
	};
	std::vector<Member> members;
	bool enabledState = true;
	int32 shownIndex = -1; ///< the value the members show

	int32 indexOfValue (const CmObject* value) const;
	void selectMember (int32 index);
	void followEnabled ();
	void retakeMembers ();
};

class URadioGroupControl : public UControl
{
public:
	DECLARE_CMCLASS (URadioGroupControl, UControl)

	/** Style bit: the buttons side by side. */
	static constexpr uint32 kSideBySide = 0x200;

	URadioGroupControl ();
	/** Without a value an empty string list of its own and no buttons. The
	 * bitmap collection is borrowed (may be null). */
	URadioGroupControl (const URect& size, uint32 style, UValue* value, UBitmapCollection* bitmaps);
	URadioGroupControl (const URadioGroupControl& other);
	~URadioGroupControl () override;

	int32 countButtons () const { return int32 (buttons.size ()); }
	UControl* getButton (int32 index) const;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	UBitmapCollection* bitmaps = nullptr;
	std::vector<UControl*> buttons; ///< subviews, in entry order

	void buildButtons ();
	void dropButtons ();
	int32 indexOfButtonValue (const CmObject* value) const;
};

class URadioValueGroup : public FController
{
public:
	DECLARE_CMCLASS (URadioValueGroup, FController)

	static constexpr int32 kIndexTag = 100;

	URadioValueGroup ();
	URadioValueGroup (const URadioValueGroup& other);
	~URadioValueGroup () override;

	/** Appends (counted) and observes the value; its name, or its position
	 * as decimal text, becomes an entry of "index". The value. */
	UValue* addValue (UValue* value, const char16* name);
	/** "index", or a member by its decimal position; else null. */
	UValue* findValue (const char8* name) override;
	UStringListValue* getIndexValue () const { return indexValue; }

	void updateFrom (CmObject* sender, int32 message) override;

private:
	std::vector<UValue*> values;
	UStringListValue* indexValue = nullptr;
};
