// UScrollValue: the integer value of a scroll position. Its range runs from
// 0 to the largest scroll offset; it adds the size of the visible page, a
// line step, a page step and an optional snapper that moves positions onto
// stops. Scroll views keep one per axis; scroll bars read the page size and
// the steps. Main thread, like every value.
#pragma once

#include "values/uintvalue.h"

/** Moves scroll positions onto stops. Plain interface: whoever sets it on a
 * scroll value keeps it alive. */
class IScrollSnapper
{
public:
	/** Modes: the stop nearest the position. */
	static constexpr int32 kNearest = 0;
	/** The stop before it. */
	static constexpr int32 kBefore = 1;
	/** The stop after it. */
	static constexpr int32 kAfter = 2;

	virtual int32 snap (int32 position, int32 mode) = 0;

protected:
	~IScrollSnapper () = default;
};

class UScrollValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UScrollValue, UIntValue)

	/** Range 0..0, value 0, page size -1 (not known yet), steps 0, no
	 * snapper. */
	UScrollValue () : UIntValue (0, 0) {}
	/** Copies value, range, page size, steps and the snapper pointer. */
	UScrollValue (const UScrollValue& other) = default;

	/** A new position lands on the nearest stop of the snapper (unless it is
	 * the current one), then is kept in the range. */
	void setValue (int32 value) override;

	/** The visible extent in scroll units; dependents hear a change. */
	void setPageSize (int32 size);
	int32 getPageSize () const { return pageSize; }
	/** Steps below 1 are stored as 1. */
	void setLineStep (int32 step) { lineStep = step < 1 ? 1 : step; }
	void setPageStep (int32 step) { pageStep = step < 1 ? 1 : step; }
	/** With a snapper the distance between the stops around the current
	 * position; else the stored step. */
	int32 getLineStep ();
	int32 getPageStep () const { return pageStep; }
	/** Borrowed; null removes it. */
	void setSnapper (IScrollSnapper* newSnapper) { snapper = newSnapper; }
	IScrollSnapper* getSnapper () const { return snapper; }

protected:
	int32 pageSize = -1;
	int32 lineStep = 0;
	int32 pageStep = 0;
	IScrollSnapper* snapper = nullptr;
};
