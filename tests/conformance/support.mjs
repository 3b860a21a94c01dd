// Shared pieces of the conformance suite: the fixture backend's settings, supabase-js clients,
// SQL through `velatto-backend psql`, and tokens signed with the backend's own secret.

import { createHmac, randomUUID } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../node/package.json', import.meta.url));
const { createClient } = require('@supabase/supabase-js');
const WebSocket = require('ws');

function readEnvFile() {
  const path = process.env.VELATTO_TEST_BACKEND_ENV;
  if (!path) throw new Error('VELATTO_TEST_BACKEND_ENV is not set (run through ctest)');
  const values = {};
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    const equals = line.indexOf('=');
    if (equals > 0) values[line.slice(0, equals)] = line.slice(equals + 1);
  }
  return values;
}

export const env = readEnvFile();
export const url = env.VELATTO_BACKEND_URL;
export const anonKey = env.VELATTO_ANON_KEY;
export const serviceKey = env.VELATTO_SERVICE_KEY;

export function newClient(key = anonKey) {
  return createClient(url, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
  });
}

export async function signedInClient(email, password = 'Demo@2026') {
  const client = newClient();
  const { data, error } = await client.auth.signInWithPassword({ email, password });
  if (error) throw new Error(`sign-in of ${email} failed: ${error.message}`);
  return { client, session: data.session };
}

// Runs SQL as the database owner; returns psql's tuples-only output.
export function sql(statements) {
  return execFileSync(
    env.VELATTO_BACKEND_BIN,
    ['psql', '--data-dir', env.VELATTO_BACKEND_DATA, '-X', '-q', '-A', '-t', '-v', 'ON_ERROR_STOP=1',
      '-c', statements],
    { encoding: 'utf8' },
  ).trim();
}

export function signToken(claims) {
  const secret = JSON.parse(readFileSync(`${env.VELATTO_BACKEND_DATA}/config.json`, 'utf8')).jwt_secret;
  const encode = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const signingInput = `${encode({ alg: 'HS256', typ: 'JWT' })}.${encode(claims)}`;
  const signature = createHmac('sha256', secret).update(signingInput).digest('base64url');
  return `${signingInput}.${signature}`;
}

export function rest(path, { method = 'GET', token = anonKey, headers = {}, body } = {}) {
  return fetch(`${url}${path}`, {
    method,
    headers: { apikey: anonKey, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

export const uuid = () => randomUUID();

export async function eventually(check, timeoutMs = 8000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const result = await check();
    if (result) return result;
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
