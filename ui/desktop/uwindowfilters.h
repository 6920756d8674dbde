// Filters of the desktop's window and view searches.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/views/uview.h"

class FMessage;

/** Everything without a name; else a window of the class (with bases) or
 * whose content view (its first subview) is. */
class UWindowClassFilter : public CmObjectFilter
{
public:
	explicit UWindowClassFilter (const char8* className) : className (className) {}
	bool matches (CmObject* object) const override;
	const char8* className;
};

/** A window whose controller is the object. */
class UWindowControllerFilter : public CmObjectFilter
{
public:
	explicit UWindowControllerFilter (FUnknown* controller) : controller (controller) {}
	bool matches (CmObject* object) const override;
	FUnknown* controller;
};

/** A window; with a name only one whose controller is an object of the
 * class (with bases). */
class UControllerIdFilter : public CmObjectFilter
{
public:
	explicit UControllerIdFilter (const char8* className) : className (className) {}
	bool matches (CmObject* object) const override;
	const char8* className;
};

/** A window whose default identifier equals the text, case-sensitive. */
class UWindowDefaultIdFilter : public CmObjectFilter
{
public:
	explicit UWindowDefaultIdFilter (const char8* id) : id (id) {}
	bool matches (CmObject* object) const override;
	const char8* id;
};

/** A view whose title (name) equals the text, case-sensitive. */
class UViewTitleFilter : public UViewFilter
{
public:
	explicit UViewTitleFilter (const char16* title) : title (title) {}
	using UViewFilter::matches;
	bool matches (UView* view) const override;
	const char16* title;
};

/** Everything when off; else a window whose message handler answers
 * "ModelCompare" with the model under the attribute name by 1. */
class UWindowModelFilter : public CmObjectFilter
{
public:
	UWindowModelFilter (const char8* attribute, FUnknown* model, bool on);
	bool matches (CmObject* object) const override;

private:
	IPtr<FMessage> message;
	bool on;
};

/** Accepts what both filters accept. */
class UBothFilter : public CmObjectFilter
{
public:
	UBothFilter (const CmObjectFilter& a, const CmObjectFilter& b) : a (a), b (b) {}
	bool matches (CmObject* object) const override { return a.matches (object) && b.matches (object); }

private:
	const CmObjectFilter& a;
	const CmObjectFilter& b;
};
