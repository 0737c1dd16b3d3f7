/*
 * Reports an out-of-range array index as fatal runtime error 1.
 */
#include "runtime/value_array.h"

#include "runtime/fatal.h"

void ReportIndexOutOfRange() {
  ReportRuntimeError(1, "数组成员引用下标超出定义范围");
}
