/*
 * Calls a posted task directly, so tasks that post further tasks nest on one stack.
 */
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"

KorArkSR<KorIAsyncExecutor> KorAsyncInlineExecutor::Get() {
  static KorAsyncInlineExecutor* const instance = new KorAsyncInlineExecutor;
  return KorArkSR<KorIAsyncExecutor>(instance);
}

void KorAsyncInlineExecutor::Post(KorAsyncTask task) {
  if (task) task();
}
