// A page's uses of ykt-agent.js that its declarations must accept, and
// mistakes they must refuse (each @ts-expect-error line is one).
import YKT, { YktError, connect, type Progress, type Tgate } from './ykt-agent.js';

export async function page(): Promise<string> {
  const tgate: Tgate = await YKT.connect({
    port: 18730,
    onProgress: (p: Progress) => console.log(p.method, p.position, 'of', p.high, p.done),
    timeout: 60000,
  });
  const opened: number = await tgate.OpenUsb(1101);
  const abort = new AbortController();
  const records: string = await tgate.GetRecords({ timeout: 120000, signal: abort.signal });
  const termno: string = await tgate.YKTGetTermNo();
  await tgate.SetDateTime(2026, 12, 13, 8, 30, 0);
  await tgate.SetParamter(25, '1', { timeout: 1000 });
  try {
    await tgate.GetRecordCount();
  } catch (e) {
    if (e instanceof YktError && e.code === 'call-failed') {
      const result: number | string | undefined = e.result;
      console.log(e.method, result, e.meaning, e.status);
    }
  }
  const failed: boolean = tgate.lastCallFailed;
  await tgate.close();
  const ported = await connect({ host: '::1', resolveFailures: true, pollMs: 100, serialPort: 'COM3' });
  await ported.close();
  return opened + records + termno + failed + YKT.DEFAULT_PORT;
}

export async function mistakes(tgate: Tgate): Promise<void> {
  // @ts-expect-error a number argument is a number
  await tgate.OpenUsb('1101');
  // @ts-expect-error method names are case-sensitive
  await tgate.openUsb(1101);
  // @ts-expect-error GetRecords resolves with a text
  const count: number = await tgate.GetRecords();
  // @ts-expect-error CloseUsb takes no argument
  await tgate.CloseUsb(1);
  // @ts-expect-error SetDateTime takes six numbers
  await tgate.SetDateTime(2026, 12, 13);
  // @ts-expect-error a call's options come after its arguments
  await tgate.GetRecords({ timeout: '5s' });
  // @ts-expect-error the agent listens on the loopback only
  await connect({ host: 'patrol.example.org' });
  // @ts-expect-error lastCallFailed is the module's to set
  tgate.lastCallFailed = false;
  console.log(count);
}
