// ykt-agent.js: the patrol recorders for pages in current browsers, through
// the local device agent (ykt-agent) on the loopback interface. No
// dependencies; an ES module.
//
//   import YKT from './ykt-agent.js';
//   const tgate = await YKT.connect({ onProgress: p => bar.value = p.position });
//   await tgate.OpenUsb(1101);           // 9
//   const text = await tgate.GetRecords();
//   await tgate.CloseUsb();
//   await tgate.close();                  // ends the session and frees the port
//
// The methods are those of the Tgate object and of the patrol control
// (YKTOpenUsb, ...), with the same names, arguments and results, as
// promises. A failing call resolves with its failure value as the COM object
// returns it (tgate.lastCallFailed tells); a call the agent cannot make
// rejects with a YktError whose `code` says why:
//   agent-not-running   nothing answers on the agent's address
//   origin-not-allowed  the agent runs but this site is not on its allow-list
//   unknown-method, arguments, no-session, too-many-sessions, too-large, ...
//                       the agent's refusal, with its message
//   result-not-text     the call was made, but its text result is not text of
//                       the system's code page and cannot be passed on

const DEFAULT_PORT = 18730;

export class YktError extends Error {
  constructor(code, message, status) {
    super(message);
    this.name = 'YktError';
    this.code = code;
    this.status = status || 0;
  }
}

function agentBase(options) {
  const host = options.host || '127.0.0.1';
  return 'http://' + (host.includes(':') ? '[' + host + ']' : host) + ':' + (options.port || DEFAULT_PORT);
}

// Tells "not running" from "not allowed": a refused CORS request and an
// unreachable agent both reject fetch, but a no-cors request still reaches
// a running agent.
async function whyUnreachable(base) {
  try {
    await fetch(base + '/v1/ping', { mode: 'no-cors', cache: 'no-store' });
  } catch (e) {
    return new YktError('agent-not-running',
      'The YKT agent does not answer at ' + base + ': start ykt-agent (or its service) on this computer.');
  }
  return new YktError('origin-not-allowed',
    'The YKT agent at ' + base + ' runs but does not allow this site (' + location.origin +
    '): an administrator adds the origin to the agent\'s allow-list.');
}

async function request(base, method, path, body) {
  const init = { method, cache: 'no-store' };
  if (body !== undefined) {
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(base + path, init);
  } catch (e) {
    throw await whyUnreachable(base);
  }
  let answer = null;
  try {
    answer = await response.json();
  } catch (e) {
    answer = null;
  }
  if (!response.ok) {
    const code = answer && answer.error ? answer.error : 'http-' + response.status;
    const message = answer && answer.message ? answer.message : 'The agent answered ' + response.status;
    throw new YktError(code, message, response.status);
  }
  return answer;
}

function checkArguments(method, args) {
  if (args.length !== method.params.length) {
    throw new YktError('arguments', method.name + ' takes ' + method.params.length + ' argument(s), not ' +
      args.length);
  }
  method.params.forEach((param, i) => {
    const value = args[i];
    const ok = param.kind === 'number' ? Number.isInteger(value) : typeof value === 'string';
    if (!ok) {
      throw new YktError('arguments', method.name + ': ' + param.name + ' must be ' +
        (param.kind === 'number' ? 'a whole number' : 'a text'));
    }
  });
}

class Tgate {
  constructor(base, session, methods, options) {
    this.base = base;
    this.session = session;
    this.onProgress = options.onProgress || null;
    this.pollMs = options.pollMs || 250;
    this.lastCallFailed = false;
    for (const method of methods) {
      this[method.name] = (...args) => this.call(method, args);
    }
  }

  async call(method, args) {
    checkArguments(method, args);
    const path = '/v1/sessions/' + this.session;
    const done = request(this.base, 'POST', path + '/calls', { method: method.name, args });
    const watch = this.onProgress ? this.watchProgress(path, done) : null;
    try {
      const answer = await done;
      this.lastCallFailed = answer.failed;
      return answer.result;
    } finally {
      if (watch) await watch;
    }
  }

  // Polls the session's progress while `done` is pending and hands every
  // change to onProgress({method, low, high, position}); the final state once more at the end.
  async watchProgress(path, done) {
    let finished = false;
    done.then(() => { finished = true; }, () => { finished = true; });
    let last = '';
    const report = async () => {
      let progress;
      try {
        progress = await request(this.base, 'GET', path + '/progress');
      } catch (e) {
        return;
      }
      const key = progress.low + '/' + progress.high + '/' + progress.position;
      if (key !== last && progress.high > progress.low) {
        last = key;
        this.onProgress(progress);
      }
    };
    while (!finished) {
      await report();
      await new Promise(resolve => setTimeout(resolve, this.pollMs));
    }
    await report();
  }

  async close() {
    await request(this.base, 'DELETE', '/v1/sessions/' + this.session).catch(() => {});
  }
}

// Opens a session with its own bridge object (a Tgate) in the agent.
// options: port (default 18730), host ('127.0.0.1' or '::1'), onProgress,
// pollMs (progress polling, default 250), serialPort (a port the session's
// recorder is on, e.g. '/dev/ttyUSB0' or 'COM3'; otherwise the agent finds it).
async function connect(options = {}) {
  const base = agentBase(options);
  const tables = await request(base, 'GET', '/v1/methods');
  const body = options.serialPort ? { port: options.serialPort } : {};
  const opened = await request(base, 'POST', '/v1/sessions', body);
  const tgate = new Tgate(base, opened.session, tables.bridge.concat(tables.ykt), options);
  // A name outside the tables is an error at once, not "undefined is not a function".
  return new Proxy(tgate, {
    get(target, name, receiver) {
      if (typeof name === 'string' && !(name in target) && /^[A-Z]/.test(name)) {
        return () => Promise.reject(new YktError('unknown-method', 'The agent has no method ' + name));
      }
      return Reflect.get(target, name, receiver);
    },
  });
}

const YKT = { connect, YktError, DEFAULT_PORT };
export default YKT;
export { YKT, connect };
