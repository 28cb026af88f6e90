import { describe, expect, it } from 'vitest';
import { sameAnswer } from '../testing/answers';

describe('answers of call scripts', () => {
  it('take rounding noise in numbers as equal', () => {
    const line = '{"by":[[1,0,0,0],[0,-3.5527137e-15,0,1]],"matrix":[2.220446e-16,1,25.000002],"ok":true}';
    expect(sameAnswer(line, '{"by":[[1,0,0,0],[0,0,0,1]],"matrix":[0,1,25],"ok":true}')).toBe(true);
    expect(sameAnswer('{"v":1e-300}', '{"v":-4e-12}')).toBe(true);
    expect(sameAnswer('{"v":123456.79}', '{"v":123456.8}')).toBe(true);
  });

  it('tell real differences apart', () => {
    const cases: [string, string][] = [
      ['{"v":0}', '{"v":0.001}'],
      ['{"v":1000}', '{"v":1000.01}'],
      ['{"v":1}', '{"v":"1"}'],
      ['{"name":"Cube"}', '{"name":"Cube.001"}'],
      ['{"ok":true}', '{"ok":false}'],
      ['{"v":null}', '{"v":0}'],
      ['{"a":1,"b":2}', '{"b":2,"a":1}'],
      ['{"a":1}', '{"a":1,"b":2}'],
      ['[1,2]', '[1,2,0]'],
      ['{"v":[]}', '{"v":{}}'],
      ['{"v":1}', 'not json'],
    ];
    for (const [a, b] of cases) expect(sameAnswer(a, b), `${a} vs ${b}`).toBe(false);
  });
});
