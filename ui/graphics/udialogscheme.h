// UDialogScheme: the scheme dialogs draw with. It takes every entry from a
// parent scheme (counted) and changes one: the colour, brush and pen of
// style index 17 (the window background) are the parent's entry 18 (the
// dialog background). Fonts and sizes are the parent's. The application
// makes one at start-up and installs it as the process-wide dialog scheme
// (UScheme::setDialog), which UDialog and UModalDialog answer as their
// default scheme and UDialogController installs as the override while it
// runs. Main thread.
#pragma once

#include "ui/graphics/uscheme.h"

class UDialogScheme : public UDelegatingScheme
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDialogScheme, UDelegatingScheme)

	explicit UDialogScheme (UScheme* parent) : UDelegatingScheme (parent) {}

	const UColor& getColor (int32 index) override { return UDelegatingScheme::getColor (mapped (index)); }
	UBrush& getBrush (int32 index) override { return UDelegatingScheme::getBrush (mapped (index)); }
	UPen& getPen (int32 index) override { return UDelegatingScheme::getPen (mapped (index)); }

private:
	static int32 mapped (int32 index) { return index == 17 ? 18 : index; }
};
